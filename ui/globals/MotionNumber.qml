import QtQuick
import Tarvo

NumberAnimation {
    duration: Motion.duration
    easing.type: Easing.BezierSpline
    easing.bezierCurve: Motion.curve
}
