/*
 * Turns a save report into one status text, with a single line for the saved names and a separate
 * line for each failure.
 */
#include "ui/pages/save_summary.h"

#include <QStringList>

namespace tarvo::ui {

StatusMessage summarize_save_report(const storage::SaveReport& report) {
  if (report.saved.empty() && report.failed.empty())
    return {QStringLiteral("设置已保存"), StatusMessage::Kind::Saved};
  QStringList lines;
  if (!report.saved.empty()) {
    QStringList names;
    for (const char* name : report.saved) names << QString::fromUtf8(name);
    lines << QStringLiteral("已保存：") + names.join(QStringLiteral("、"));
  }
  for (const std::string& entry : report.failed) {
    lines << QStringLiteral("保存失败：") + QString::fromStdString(entry);
  }
  using Kind = StatusMessage::Kind;
  Kind kind = Kind::Saved;
  // Two saved and one failed give SavedInPart; one failed and none saved give Error.
  if (!report.failed.empty()) kind = report.saved.empty() ? Kind::Error : Kind::SavedInPart;
  return {lines.join(QLatin1Char('\n')), kind};
}

}  // namespace tarvo::ui
