/*
 * Implements the list model behind the log view and the singleton that hands it to QML. The model
 * tells views about each change through Qt's begin and end calls, which must enclose the change to
 * rows_. Both ways of filling it keep at most kRowLimit rows.
 */
#include "ui/globals/log_list.h"

#include "ui/common/property_write.h"
#include "ui/globals/window_globals.h"

namespace tarvo::ui {

// A flat list: a valid parent is a row, and rows have no children.
int LogRecordModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LogRecordModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const LogRow& r = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Time: return r.time;
    // Passed as a plain int, so QML compares it with the numbers of LogList.Level.
    case Level: return static_cast<int>(r.level);
    case Message: return r.message;
    case Detail: return r.detail;
    case File: return r.file;
    case Line: return r.line;
    case BuildId: return r.build_id;
    default: return {};
  }
}

QHash<int, QByteArray> LogRecordModel::roleNames() const {
  return {{Time, "time"}, {Level, "level"}, {Message, "message"}, {Detail, "detail"},
          {File, "file"}, {Line, "line"},   {BuildId, "build_id"}};
}

void LogRecordModel::reset_rows(std::vector<LogRow> rows) {
  // Cuts from the end, so the input must be newest first for the oldest to go.
  if (rows.size() > static_cast<std::size_t>(kRowLimit)) rows.resize(kRowLimit);
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void LogRecordModel::insert_newest(LogRow row) {
  // With 100 rows, row 99 goes first and the new one becomes row 0, leaving 100.
  while (rowCount() >= kRowLimit) {
    const int last = rowCount() - 1;
    beginRemoveRows({}, last, last);
    rows_.pop_back();
    endRemoveRows();
  }
  beginInsertRows({}, 0, 0);
  rows_.insert(rows_.begin(), std::move(row));
  endInsertRows();
}

LogList* LogList::create(QQmlEngine* qml, QJSEngine*) { return WindowGlobals::of(qml)->log_list(); }

QAbstractListModel* LogList::entries() const { return entries_; }

void LogList::set_entries(LogRecordModel* model) {
  write_property(this, entries_, model, &LogList::entriesChanged);
}

}  // namespace tarvo::ui
