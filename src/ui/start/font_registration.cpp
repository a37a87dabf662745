/*
 * Loads the bundled fonts into Qt's font database and sets the application font from them; it
 * needs a QGuiApplication to exist already.
 */
#include "ui/start/font_registration.h"

#include "logging/log.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QStringList>

namespace tarvo::ui {

namespace {

QStringList register_font(const char* path) {
  // Uncompressed resources are read in place, without a copy.
  const QResource resource(QString::fromLatin1(path));
  const int id = resource.isValid()
                     ? QFontDatabase::addApplicationFontFromData(
                           QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                   static_cast<qsizetype>(resource.size())))
                     : -1;
  // Covers a missing resource as well as data Qt rejects, both of which give -1.
  if (id < 0) {
    log_message(LogLevel::Error, "无法注册字体", path, "src\\ui\\fonts", __LINE__);
    return {};
  }
  return QFontDatabase::applicationFontFamilies(id);
}

}  // namespace

void register_bundled_fonts() {
  register_font(":/tarvo/fonts/Poppins-Regular.ttf");
  register_font(":/tarvo/fonts/Poppins-SemiBold.ttf");
  const QStringList han = register_font(":/tarvo/fonts/NotoSansSC-Regular.ttf");

  // Poppins is named even if its registration failed; the Han family joins only when it loaded.
  QStringList families{QStringLiteral("Poppins")};
  if (!han.isEmpty()) {
    families << han.first();
    // Fonts created elsewhere with only the Poppins name get the Han glyphs too.
    QFont::insertSubstitution(QStringLiteral("Poppins"), han.first());
  }
  QFont font(families.first());
  font.setFamilies(families);
  font.setWeight(QFont::Normal);
  QGuiApplication::setFont(font);
}

}  // namespace tarvo::ui
