/*
 * Loads the bundled fonts from the program's resources, builds the default application font from
 * them and can later give their memory pages back. Registration and release work on the same
 * resource data. The QGuiApplication must exist before the fonts are registered.
 */
#include "ui/font_registration.h"

#include "logging/log.h"
#include "platform/resident_pages.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QStringList>

namespace tarvo::ui {

namespace {

constexpr const char* kRegular = ":/tarvo/fonts/Poppins-Regular.ttf";
constexpr const char* kSemiBold = ":/tarvo/fonts/Poppins-SemiBold.ttf";
constexpr const char* kHan = ":/tarvo/fonts/NotoSansSC-Regular.ttf";

QStringList register_font(const char* path) {
  // Uncompressed resources are read in place, without a copy.
  const QResource resource(QString::fromLatin1(path));
  // fromRawData does not copy, so the resource data must outlive the font's use. A missing
  // resource gets -1 and is logged like data that Qt rejects.
  const int id = resource.isValid()
                     ? QFontDatabase::addApplicationFontFromData(
                           QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                   static_cast<qsizetype>(resource.size())))
                     : -1;
  if (id < 0) {
    log_message(LogLevel::Error, "无法注册字体", path, "src\\ui\\fonts", __LINE__);
    return {};
  }
  return QFontDatabase::applicationFontFamilies(id);
}

}  // namespace

void register_bundled_fonts() {
  register_font(kRegular);
  register_font(kSemiBold);
  const QStringList han = register_font(kHan);

  // The Han family comes second, so it supplies only the glyphs Poppins lacks; if it failed to
  // register, Poppins stands alone.
  QStringList families{QStringLiteral("Poppins")};
  if (!han.isEmpty()) {
    families << han.first();
    // Serves fonts made elsewhere that name only Poppins and do not carry this list.
    QFont::insertSubstitution(QStringLiteral("Poppins"), han.first());
  }
  QFont font(families.first());
  font.setFamilies(families);
  font.setWeight(QFont::Normal);
  QGuiApplication::setFont(font);
}

void release_bundled_font_pages() {
  for (const char* path : {kRegular, kSemiBold, kHan}) {
    const QResource resource(QString::fromLatin1(path));
    if (!resource.isValid()) continue;
    // A failure only leaves the pages where they are.
    (void)platform::release_resident_pages(resource.data(),
                                           static_cast<std::size_t>(resource.size()));
  }
}

}  // namespace tarvo::ui
