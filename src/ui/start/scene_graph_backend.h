#pragma once

namespace tarvo::ui {

// Picks the scene graph's renderer before the first window exists. On Linux the software
// renderer draws this small window the same as OpenGL does, without loading the GL stack, which
// costs a tray program most of its memory and its first frame most of its time. A renderer the
// user chose through Qt's own variables is left alone.
void choose_scene_graph_backend();

}  // namespace tarvo::ui
