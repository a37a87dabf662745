/*
 * Starts the program's parts in the order they depend on each other, runs the window or the single
 * check of Execute mode, and hands everything to finish_run. The launch step comes first and may
 * end the process with an exit code before the configuration is loaded. After it the log thread,
 * the storage thread and the scheduler are joined by queues and watches, which the helper
 * functions wrap into plain callbacks for the window. Failures before the services are put
 * together return at once; later ones are held, so that finish_run still runs.
 */
#include "app/run_app.h"

#include "app/app_services.h"
#include "app/execute_mode.h"
#include "app/finish_run.h"
#include "app/launch.h"
#include "app/reconnect/connection/check_services.h"
#include "app/reconnect/scheduler.h"
#include "app/reconnect/system_events.h"
#include "app/storage/settings_file.h"
#include "app/storage/storage_worker.h"
#include "app/storage/system_settings.h"
#include "logging/log.h"
#include "logging/log_thread.h"
#include "networking/endpoints.h"
#include "networking/http_clients.h"
#include "platform/exe_path.h"
#include "platform/file.h"
#include "ui/start/run_ui.h"
#include "update/update_env.h"
#include "update/update_service.h"
#include "update/update_tasks.h"

namespace tarvo {
namespace {

using reconnect::ConnectionStatus;
using storage::ConfigState;

// Both parameters are taken by value: the coroutine is spawned and not awaited, so they must live
// in its own frame.
asio::awaitable<void> read_system_settings_for_window(
    storage::StorageHandle storage, std::function<void(ui::SystemSettingsReply)> done) {
  ui::SystemSettingsReply reply = co_await storage.read_system_settings();
  done(std::move(reply));
}

ui::UiOptions ui_options(ui::StartScreen start, const AppServices& services,
                         const WatchSender<std::uint8_t>& activation,
                         Receiver<LogViewUpdate> log_updates) {
  ui::UiOptions options(std::move(start));
  options.log_updates.emplace(std::move(log_updates));
  // The callbacks keep this raw pointer, so they may be called only while `services` still owns
  // the runtime; run_app hands the services on after the window has ended.
  Runtime* runtime = services.runtime.get();
  storage::StorageHandle storage = services.storage;
  options.load_system_settings = [runtime,
                                  storage](std::function<void(ui::SystemSettingsReply)> done) {
    (void)runtime->spawn(read_system_settings_for_window(storage, std::move(done)));
  };
  options.page_storage = ui::page_storage_on(*runtime, storage);
  WatchReceiver<ConfigState> config = services.storage.config();
  options.stored_config = [config] { return config.borrow(); };

  WatchReceiver<ConnectionStatus> status = services.reconnect.status;
  options.connection_status.read = [status] {
    const ConnectionStatus s = status.borrow();
    // The state is passed as its number, so the numeric values of ConnectionState matter to the
    // reader of this view.
    return ui::ConnectionView{s.checking, static_cast<std::uint8_t>(s.state)};
  };
  // The returned handle holds the only Subscription object, so the window has to keep it for as
  // long as it wants the callback.
  options.connection_status.subscribe = [status](std::function<void()> cb) mutable {
    return ui::KeepAlive(std::make_shared<Subscription>(status.on_change(std::move(cb))));
  };

  WatchReceiver<std::uint8_t> activated = activation.subscribe();
  options.activation_signal.read = [activated] { return activated.borrow(); };
  options.activation_signal.subscribe = [activated](std::function<void()> cb) mutable {
    return ui::KeepAlive(std::make_shared<Subscription>(activated.on_change(std::move(cb))));
  };

  // The callbacks own copies of the handle, and each copy counts for the scheduler, which ends
  // once all handles are gone.
  reconnect::ReconnectHandle handle = services.reconnect;
  options.request_reconnect = [handle] { handle.request_check(); };
  // Nothing is registered here; the listeners start when the window calls this and last as long as
  // the returned handle.
  options.start_system_events = [handle] {
    return std::vector<ui::KeepAlive>{reconnect::start_reconnect_listeners(handle)};
  };
  return options;
}

// The update panel's state and requests; the client and the resume cache live in `service`.
struct UpdateWiring {
  std::shared_ptr<update::UpdateController> controller;
  std::shared_ptr<update::UpdateService> service;
  std::shared_ptr<std::atomic<bool>> install_on_exit;
};

UpdateWiring update_wiring(Runtime& runtime, const CampusEndpoints& endpoints,
                           std::shared_ptr<SharedHttpClients> clients) {
  // The service gets a function and not a client, so the update client is not built before it is
  // first needed.
  return UpdateWiring{std::make_shared<update::UpdateController>(),
                      std::make_shared<update::UpdateService>(
                          [clients = std::move(clients)]() -> const HttpClient& {
                            return clients->update_http_client();
                          },
                          update::production_update_env(endpoints), runtime.blocking_executor()),
                      std::make_shared<std::atomic<bool>>(false)};
}

void connect_updates(ui::UiOptions& options, Runtime& runtime, const UpdateWiring& updates) {
  Runtime* rt = &runtime;
  auto controller = updates.controller;
  auto service = updates.service;
  // The callbacks share ownership of the service, so it outlives the reset in run_app if a copy is
  // still around.
  options.check_for_updates = [rt, controller, service] {
    (void)update::start_update_check(*rt, controller, service);
  };
  options.download_update = [rt, controller, service] {
    (void)update::start_update_download(*rt, controller, service);
  };
  options.update_controller = controller;
  options.install_update_on_exit = updates.install_on_exit;
}

// What the window shows first; an error when the first setup cannot be prepared.
Result<ui::StartScreen> choose_start_screen(LaunchMode mode, AppServices& services) {
  const ConfigState config = services.storage.config().borrow();
  // Usable settings lead to the main window, hidden when the launch mode says so; unreadable ones
  // lead to the error screen; with neither, the first setup follows.
  if (const auto* settings = config.settings())
    return ui::StartScreen{ui::StartScreen::Main{mode == LaunchMode::Hidden, *settings}};
  if (const auto* error = config.error()) {
    log_message(LogLevel::Error, "无法读取配置文件", error->debug(), "src\\app\\mod", 128);
    // Throws on another alternative, so this relies on error() being set only for Invalid.
    const auto& invalid = std::get<ConfigState::Invalid>(config.value);
    return ui::StartScreen{ui::StartScreen::ConfigError{
        invalid.error, storage::config_path(platform::data_dir()).string()}};
  }
  storage::StorageReply<storage::SetupCheck> check =
      services.runtime->block_on(services.storage.prepare_setup());
  if (!check.ok()) return AppError::message(check.error());
  return ui::StartScreen{
      ui::StartScreen::Setup{check->directory_not_empty, check->skip_account_step, check->resetup}};
}

}  // namespace

Result<std::uint8_t> run_app(LaunchMode mode) {
  auto built = Runtime::build();
  if (!built) return std::move(built).error();
  std::unique_ptr<Runtime> runtime = std::move(built).value();

  reconnect::ReconnectChannels channels = reconnect::make_reconnect_channels();
  auto [activation_tx, activation_rx] = make_watch<std::uint8_t>(0);

  // Checks asked for during the launch are only queued: the scheduler that answers them is spawned
  // further down.
  reconnect::ReconnectHandle forwarded = channels.handle;
  CheckNow check_now = [forwarded]() { return forwarded.check_now(); };
  Result<LaunchOutcome> launched =
      runtime->block_on(launch_single_instance(mode, check_now, activation_tx));
  if (!launched) return std::move(launched).error();
  // The outcome is either an exit code, which ends this process here, or the PrimaryInstance that
  // the rest of the run needs.
  if (const auto* code = std::get_if<std::uint8_t>(&launched.value())) return *code;
  PrimaryInstance primary = std::get<PrimaryInstance>(std::move(launched).value());

  const std::filesystem::path& dir = platform::data_dir();
  ConfigState config = storage::load_config(dir);

  auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
  auto [log_tx, log_rx] = make_queue<LogCommand>(kLogQueueCapacity);
  // The logger gets a downgraded sender while the full one moves into the storage context below,
  // so the logger is not what keeps the queue open.
  Status installed = install_log_sender(log_tx.downgrade());
  if (!installed) return std::move(installed).error();
  Result<LogThreadHandle> log_thread = start_log_thread(
      LogThreadState{std::move(log_rx), std::move(view_tx), dir, config.settings() != nullptr});
  if (!log_thread) return std::move(log_thread).error();

  auto [requests_tx, requests_rx] = make_queue<storage::StorageRequest>(kUnbounded);
  auto [config_tx, config_rx] = make_watch<ConfigState>(config);
  auto [exit_tx, exit_rx] = make_queue<Result<PrimaryInstance>>(kUnbounded);
  storage::StorageContext context{dir, platform::current_exe_path(), storage::system_access(),
                                  std::move(config_tx), std::move(log_tx)};
  // Has to follow the log thread, whose handle moves into this state along with the full log
  // sender and the configuration's sender.
  Status storage_started = storage::start_storage_thread(storage::StorageThreadState{
      std::move(requests_rx), std::move(context), std::move(log_thread).value(), std::move(exit_tx),
      [](const std::filesystem::path& p) { return platform::remove_file(p); }});
  if (!storage_started) return std::move(storage_started).error();

  // With 0 the scheduler makes no startup or timer checks of its own beside the one that Execute
  // mode runs.
  auto [switch_tx, switch_rx] = make_watch<std::uint8_t>(mode == LaunchMode::Execute ? 0 : 1);
  reconnect::SchedulerInputs inputs{config_rx, std::move(switch_rx), std::move(channels.ends)};
  // One set of clients for the checks and the updates, each built on first use.
  const CampusEndpoints endpoints = production_endpoints();
  auto clients = std::make_shared<SharedHttpClients>(runtime->executor(), endpoints);
  reconnect::CheckServices check_services =
      reconnect::campus_check_services(*runtime, endpoints, clients);
  TaskHandle<void> scheduler =
      runtime->spawn(reconnect::run_scheduler(std::move(inputs), std::move(check_services)));

  // Leaves `runtime` empty, so the code below goes through services.runtime. The Runtime object
  // itself stays where it is, and references already given out remain valid.
  AppServices services{std::move(runtime),
                       std::move(exit_rx),
                       storage::StorageHandle(std::move(requests_tx), config_rx),
                       std::move(primary),
                       std::move(switch_tx),
                       std::move(scheduler),
                       channels.handle};

  std::optional<TaskHandle<std::uint8_t>> execute_check;
  bool show_ui = true;
  if (mode == LaunchMode::Execute) {
    ExecuteModeResult executed = services.runtime->block_on(run_execute_mode(
        *services.runtime, channels.handle, activation_tx, std::move(activation_rx)));
    // The check's task is kept in both cases for finish_run; only an activation leads on to the
    // window.
    execute_check.emplace(std::move(executed.check));
    show_ui = executed.kind == ExecuteModeResult::Kind::Activated;
  }

  // From here on an error is carried along and not returned, because the running threads and tasks
  // have to be ended by finish_run.
  std::optional<AppError> held;
  // From here on the clients are held only by the checks and the update service, so that they
  // go before the runtime their curl handles belong to.
  UpdateWiring updates = update_wiring(*services.runtime, endpoints, std::move(clients));
  if (show_ui) {
    // After Execute mode this changes 0 to 1 and sets the scheduler's timer. In the other modes
    // the value is 1 already and the scheduler ignores the repeat.
    services.auto_check_switch->send(1);
    Result<ui::StartScreen> start = choose_start_screen(mode, services);
    if (!start) {
      held = std::move(start).error();
    } else {
      ui::UiOptions options =
          ui_options(std::move(start).value(), services, activation_tx, std::move(view_rx));
      connect_updates(options, *services.runtime, updates);
      Status ui_end = ui::run_ui(std::move(options));
      if (!ui_end) held = std::move(ui_end).error();
    }
  }

  // The client's curl handles go with the runtime they belong to; tasks still holding the
  // service release it when the runtime shuts down.
  updates.service.reset();
  std::optional<update::StagedUpdate> staged;
  // Read after the window has ended. An update that was downloaded without the flag being set
  // stays with the controller and is not passed on.
  if (updates.install_on_exit->load()) staged = updates.controller->take_downloaded_update();
  return finish_run(std::move(services), std::move(execute_check), std::move(held),
                    std::move(staged));
}

}  // namespace tarvo
