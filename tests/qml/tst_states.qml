import QtQuick
import QtTest
import Tarvo.Globals

// The states the window and the logic share, read by name; their numbers are the ones the
// logic publishes and the pages compare.
TestCase {
    name: "States"

    function test_numbers_data() {
        return [
            { tag: "Screen", values: [AppState.Screen.BeforeStart, AppState.Screen.Setup,
                                      AppState.Screen.Main, AppState.Screen.ConfigError] },
            { tag: "ConnectionState", values: [AppState.ConnectionState.Connecting,
                                               AppState.ConnectionState.Online,
                                               AppState.ConnectionState.Offline,
                                               AppState.ConnectionState.Unconfirmed] },
            { tag: "UpdatePhase", values: [UpdateView.UpdatePhase.Idle,
                                           UpdateView.UpdatePhase.Checking,
                                           UpdateView.UpdatePhase.UpToDate,
                                           UpdateView.UpdatePhase.UpdateAvailable,
                                           UpdateView.UpdatePhase.Downloading,
                                           UpdateView.UpdatePhase.VerifyingSignature] },
            { tag: "ColorScheme", values: [SystemTheme.ColorScheme.Unknown,
                                           SystemTheme.ColorScheme.Dark,
                                           SystemTheme.ColorScheme.Light] },
            { tag: "ResizeEdge", values: [WindowFrame.ResizeEdge.Top, WindowFrame.ResizeEdge.Right,
                                          WindowFrame.ResizeEdge.Bottom, WindowFrame.ResizeEdge.Left,
                                          WindowFrame.ResizeEdge.TopRight,
                                          WindowFrame.ResizeEdge.TopLeft,
                                          WindowFrame.ResizeEdge.BottomRight,
                                          WindowFrame.ResizeEdge.BottomLeft] },
            { tag: "StatusKind", values: [StatusKind.Idle, StatusKind.Running,
                                                  StatusKind.Saved,
                                                  StatusKind.SavedInPart,
                                                  StatusKind.Error] },
            { tag: "LoginStartState", values: [LoginStartState.NotRead,
                                               LoginStartState.Unavailable,
                                               LoginStartState.Off,
                                               LoginStartState.On,
                                               LoginStartState.AlsoOn] },
            { tag: "DeviceType", values: [DeviceType.NonPhone,
                                          DeviceType.Phone] },
            { tag: "LogList.Level", values: [LogList.Level.Info, LogList.Level.Warn,
                                             LogList.Level.Error] },
        ]
    }

    function test_numbers(data) {
        compare(data.values, data.values.map((_, i) => i))
    }

    function test_login_start_options_follow_the_state_read() {
        // State, then whether it was read, counts as on and can be offered.
        const L = LoginStartState
        const cases = [[L.NotRead, false, false, false], [L.Unavailable, true, false, false],
                       [L.Off, true, false, true], [L.On, true, true, true],
                       [L.AlsoOn, true, true, true]]
        for (const [state, read, enabled, available] of cases) {
            const record = AppState.system_settings
            record.login_start_state = state
            AppState.system_settings = record
            compare(AppState.login_start_read, read, "read in " + state)
            compare(AppState.login_start_enabled, enabled, "enabled in " + state)
            compare(AppState.login_start_available, available, "available in " + state)
        }
    }

    function test_a_saved_in_part_result_reads_back_by_name() {
        const status = SettingsState.status
        status.kind = StatusKind.SavedInPart
        SettingsState.status = status
        compare(SettingsState.status.kind, StatusKind.SavedInPart)
        status.kind = StatusKind.Idle
        SettingsState.status = status
    }
}
