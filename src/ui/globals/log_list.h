#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

class LogRecordModel;

class LogList : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QAbstractListModel* entries READ entries NOTIFY entriesChanged)

 public:
  // A record's level, the numbers the log file stores.
  enum class Level { Info = 0, Warn = 1, Error = 2 };
  Q_ENUM(Level)

  explicit LogList(QObject* parent) : QObject(parent) {}
  static LogList* create(QQmlEngine* qml, QJSEngine* js);

  QAbstractListModel* entries() const;
  // The model stays owned by the caller and must outlive its use here.
  void set_entries(LogRecordModel* model);

 signals:
  void entriesChanged();

 private:
  LogRecordModel* entries_ = nullptr;
};

// One log record as the logs page shows it.
struct LogRow {
  QString time;
  LogList::Level level = LogList::Level::Info;
  QString message;
  QString detail;
  QString file;
  int line = 0;
  QString build_id;

  bool operator==(const LogRow&) const = default;
};

// The rows of the logs page, newest first.
class LogRecordModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { Time = Qt::UserRole + 1, Level, Message, Detail, File, Line, BuildId };

  // The most rows shown, as many as the log thread keeps.
  static constexpr int kRowLimit = 100;

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Replaces every row with the first kRowLimit of `rows`.
  void reset_rows(std::vector<LogRow> rows);
  // Puts one row on top, dropping the oldest first when kRowLimit rows are shown.
  void insert_newest(LogRow row);

 private:
  std::vector<LogRow> rows_;
};

}  // namespace tarvo::ui
