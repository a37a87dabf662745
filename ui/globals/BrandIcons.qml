pragma Singleton
import QtQml

QtObject {
    // A filled code-repository mark: a rounded badge with a branch cut out of it.
    readonly property var repository_logo: [
        { data: "M12 1.5c-5.8 0-10.5 4.7-10.5 10.5s4.7 10.5 10.5 10.5 10.5-4.7 10.5-10.5S17.8 1.5 12 1.5zm-3 5a2 2 0 0 1 1 3.73v3.54a2 2 0 1 1-2 0v-3.54A2 2 0 0 1 9 6.5zm6 2.5a2 2 0 0 1 1 3.73c0 2.07-1.68 3.77-3.75 3.77h-1.1a2.01 2.01 0 0 0-.15-.5l2-2h-.1c1.1 0 2-.9 2.1-2a2 2 0 0 1 0-3.5z", style: 1 }
    ]
}
