/*
 * Passes each setter's value to write_property together with its field and change signal, so the
 * five properties share one write path. QML obtains the object through create(), which returns the
 * instance held by the engine's WindowGlobals instead of building another.
 */
#include "ui/globals/update_view.h"

#include "ui/common/property_write.h"
#include "ui/globals/window_globals.h"

namespace tarvo::ui {

UpdateView* UpdateView::create(QQmlEngine* qml, QJSEngine*) {
  return WindowGlobals::of(qml)->update_view();
}

void UpdateView::set_enabled(bool v) {
  write_property(this, enabled_, v, &UpdateView::enabledChanged);
}
void UpdateView::set_error_message(const QString& v) {
  write_property(this, error_message_, v, &UpdateView::error_messageChanged);
}
void UpdateView::set_download_progress(const DownloadProgress& v) {
  write_property(this, download_progress_, v, &UpdateView::download_progressChanged);
}
void UpdateView::set_release(const ReleaseInfo& v) {
  write_property(this, release_, v, &UpdateView::releaseChanged);
}
void UpdateView::set_phase(UpdatePhase v) {
  write_property(this, phase_, v, &UpdateView::phaseChanged);
}

}  // namespace tarvo::ui
