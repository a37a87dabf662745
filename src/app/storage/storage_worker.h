#pragma once

#include "app/primary_instance.h"
#include "app/storage/storage_context.h"
#include "app/storage/storage_request.h"
#include "app/storage/update_backup.h"
#include "core/queue.h"
#include "logging/log_thread.h"

namespace tarvo::storage {

// Serves requests one at a time until the queue has ended; the instance that came with the
// last Shutdown, or "存储线程退出时缺少实例锁" when none came.
Result<PrimaryInstance> run_storage_worker(Receiver<StorageRequest>& requests, StorageContext& ctx);

struct StorageThreadState {
  Receiver<StorageRequest> requests;
  StorageContext ctx;
  LogThreadHandle log_thread;
  // Where the thread's final result goes: the instance, or why it could not end cleanly.
  Sender<Result<PrimaryInstance>> exit;
  RemoveFile remove_file;
};

// Removes a left-over update backup, serves requests, then ends the log thread and posts the
// result on the exit channel. A failed last write of log.bin is printed, not posted.
void storage_thread_main(StorageThreadState state);

// Starts "tarvo-storage" detached; the exit channel takes the place of joining it. Returns once
// the thread has removed the temporary entries a killed run left in the program directory.
Status start_storage_thread(StorageThreadState state);

}  // namespace tarvo::storage
