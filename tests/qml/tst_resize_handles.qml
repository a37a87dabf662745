import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "ResizeHandles"
    width: 720
    height: 480
    when: windowShown

    Component {
        id: content_component
        WindowContent { width: 720; height: 480 }
    }

    function init() {
        Motion.enabled = false
        WindowEventState.maximized = false
        AppState.screen = AppState.Screen.BeforeStart
        TestHelper.install(WindowFrame)
        TestHelper.reset_counts()
    }

    function make() {
        return createTemporaryObject(content_component, test.Window.window.contentItem)
    }

    function test_eight_handles_with_their_edges_and_places() {
        const c = make()
        const cases = [
            { name: "resize_top", edge: WindowFrame.ResizeEdge.Top, rect: [0, 0, 720, 15], cursor: Qt.SizeVerCursor },
            { name: "resize_right", edge: WindowFrame.ResizeEdge.Right, rect: [705, 0, 15, 480], cursor: Qt.SizeHorCursor },
            { name: "resize_bottom", edge: WindowFrame.ResizeEdge.Bottom, rect: [0, 465, 720, 15], cursor: Qt.SizeVerCursor },
            { name: "resize_left", edge: WindowFrame.ResizeEdge.Left, rect: [0, 0, 15, 480], cursor: Qt.SizeHorCursor },
            { name: "resize_top_right", edge: WindowFrame.ResizeEdge.TopRight, rect: [705, 0, 15, 15],
              cursor: Qt.SizeBDiagCursor },
            { name: "resize_top_left", edge: WindowFrame.ResizeEdge.TopLeft, rect: [0, 0, 15, 15], cursor: Qt.SizeFDiagCursor },
            { name: "resize_bottom_right", edge: WindowFrame.ResizeEdge.BottomRight, rect: [705, 465, 15, 15],
              cursor: Qt.SizeFDiagCursor },
            { name: "resize_bottom_left", edge: WindowFrame.ResizeEdge.BottomLeft, rect: [0, 465, 15, 15],
              cursor: Qt.SizeBDiagCursor }
        ]
        for (const k of cases) {
            const g = findChild(c, k.name)
            verify(g !== null, k.name)
            compare(g.edge, k.edge, k.name)
            compare([g.x, g.y, g.width, g.height], k.rect, k.name)
            compare(g.z, k.name.split("_").length === 3 ? -1 : -2, k.name)
            compare(g.handle.cursorShape, k.cursor, k.name)
        }
    }

    function press_at(c, x, y, button) {
        mousePress(c, x, y, button || Qt.LeftButton)
        mouseRelease(c, x, y, button || Qt.LeftButton)
    }

    function test_presses_reach_the_right_edge() {
        const c = make()
        const bar = findChild(c, "title_bar")
        const cases = [
            { at: [360, 5], edges: [WindowFrame.ResizeEdge.Top], moves: 0 },
            { at: [715, 240], edges: [WindowFrame.ResizeEdge.Right], moves: 0 },
            { at: [360, 475], edges: [WindowFrame.ResizeEdge.Bottom], moves: 0 },
            { at: [5, 240], edges: [WindowFrame.ResizeEdge.Left], moves: 0 },
            { at: [5, 5], edges: [WindowFrame.ResizeEdge.TopLeft], moves: 0 },
            { at: [715, 475], edges: [WindowFrame.ResizeEdge.BottomRight], moves: 0 },
            { at: [5, 475], edges: [WindowFrame.ResizeEdge.BottomLeft], moves: 0 },
            // The corner wins where it overlaps a strip.
            { at: [10, 470], edges: [WindowFrame.ResizeEdge.BottomLeft], moves: 0 },
            // The close button covers the top-right corner.
            { at: [715, 5], edges: [], moves: 0 },
            // The brand takes its presses.
            { at: [12, 12], edges: [], moves: 0 },
            // Empty title bar below the strip and the side margin move the window.
            { at: [360, bar.height - 5], edges: [], moves: 1 },
            { at: [20, 240], edges: [], moves: 1 }
        ]
        for (const k of cases) {
            TestHelper.reset_counts()
            press_at(c, k.at[0], k.at[1])
            compare(TestHelper.resize_edges, k.edges, "at " + k.at)
            compare(TestHelper.start_move_calls, k.moves, "at " + k.at)
        }
    }

    function test_secondary_button_starts_nothing_and_maximised_still_resizes() {
        const c = make()
        press_at(c, 5, 240, Qt.RightButton)
        compare(TestHelper.resize_edges, [])
        WindowEventState.maximized = true
        press_at(c, 5, 240)
        compare(TestHelper.resize_edges, [WindowFrame.ResizeEdge.Left])
    }

    function test_indicator_shows_while_hovered() {
        const c = make()
        const left = findChild(c, "resize_left")
        compare(left.opacity, 0)
        mouseMove(c, 5, 240)
        compare(left.opacity, 1)
        mouseMove(c, 360, 240)
        compare(left.opacity, 0)
    }
}
