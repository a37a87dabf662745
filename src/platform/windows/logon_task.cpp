/*
 * Connects to the Windows Task Scheduler over COM and hands back a scheduler object working on the
 * root task folder. The steps depend on each other: COM is initialised first, then the service is
 * created, connected and asked for the folder. On failure the steps are undone in reverse.
 */
#include "platform/logon_task.h"

#include "platform/windows/com_call.h"
#include "platform/windows/task_scheduler.h"

#include <objbase.h>

#include <utility>

namespace tarvo::platform {

using windows::Bstr;
using windows::Com;

Result<std::unique_ptr<LogonTaskScheduler>> connect_logon_task_scheduler() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return windows::hresult_error(init);
  // With another threading model already in place COM stays as it was.
  const bool uninitialize = SUCCEEDED(init);
  // CoUninitialize must balance a successful CoInitializeEx only, so it is skipped when the thread
  // already had another threading model.
  auto fail = [&](HRESULT hr) -> AppError {
    AppError e = windows::hresult_error(hr);
    if (uninitialize) CoUninitialize();
    return e;
  };
  Com<ITaskService> service;
  HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskService, reinterpret_cast<void**>(service.out()));
  if (FAILED(hr) || !service.get()) return fail(FAILED(hr) ? hr : E_POINTER);
  VARIANT empty;
  VariantInit(&empty);
  hr = service->Connect(empty, empty, empty, empty);
  if (FAILED(hr)) {
    // Dropped before fail() may shut COM down; the local's own destructor would run only
    // afterwards.
    service = Com<ITaskService>();
    return fail(hr);
  }
  Com<ITaskFolder> root;
  const Bstr root_path(L"\\");
  hr = service->GetFolder(root_path.get(), root.out());
  if (FAILED(hr) || !root.get()) {
    service = Com<ITaskService>();
    return fail(FAILED(hr) ? hr : E_POINTER);
  }
  // The new object takes over both interfaces and the flag telling whether a CoUninitialize is
  // still owed.
  return std::unique_ptr<LogonTaskScheduler>(
      new windows::TaskScheduler(std::move(service), std::move(root), uninitialize));
}

}  // namespace tarvo::platform
