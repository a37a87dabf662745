/*
 * Fetches the feed through the retrying fetch_bytes, parses it and lets choose_update compare it
 * with the running version.
 */
#include "update/release_query.h"

#include "update/transfer.h"

namespace tarvo::update {

asio::awaitable<Result<std::optional<AvailableUpdate>>> fetch_latest_release(
    const HttpClient& client, const UpdateEnv& env) {
  Result<std::string> feed =
      co_await fetch_bytes(client, env.feed_url, "application/json", kFeedLimit, env.transfer);
  if (!feed) co_return std::move(feed).error().context(kFeedUnavailable);
  Result<Release> release = parse_release(*feed);
  // Passed on unchanged: parse_release has already added its own context, and kFeedUnavailable is
  // for a failed fetch.
  if (!release) co_return std::move(release).error();
  co_return choose_update(*release, env.current_version, env.asset_name);
}

}  // namespace tarvo::update
