import QtQuick
import Tarvo

ColorAnimation {
    duration: Motion.duration
    easing.type: Easing.BezierSpline
    easing.bezierCurve: Motion.curve
}
