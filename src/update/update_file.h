#pragma once

// The last step of a download: the signature check, then the verified file staged beside the
// running program.

#include "core/async_mutex.h"
#include "core/result.h"
#include "update/signature.h"
#include "update/staged_update.h"

#include <filesystem>
#include <string>

namespace tarvo::update {

// Verifies `bytes` against `signature` ("Unspecified" when it does not verify, and nothing is
// created), then writes them as `update` in a new staging directory beside `exe`, with the
// executable's attributes, flushed. Any later failure removes the directory again. The download
// lock is released when this returns.
Result<StagedUpdate> write_update_file(const std::string& bytes, const Signature& signature,
                                       const PublicKey& key, const std::filesystem::path& exe,
                                       AsyncMutex::Guard lock);

}  // namespace tarvo::update
