// Draws the 256 x 256 program icon: white up-and-down arrows on a rounded #3478DF square.
// Usage: make_app_icon OUTPUT.png

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace {

// The arrows of the icon set, in its 24 x 24 box.
constexpr const char* kArrows =
    "M 21 16 L 17 20 L 13 16 M 17 20 L 17 4 M 3 8 L 7 4 L 11 8 M 7 4 L 7 20";

QPainterPath parse_move_line_path(const QString& data) {
  QPainterPath path;
  const QStringList tokens = data.split(' ', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i + 2 < tokens.size(); i += 3) {
    const QPointF p(tokens[i + 1].toDouble(), tokens[i + 2].toDouble());
    if (tokens[i] == "M")
      path.moveTo(p);
    else
      path.lineTo(p);
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x34, 0x78, 0xDF));
  painter.drawRoundedRect(QRectF(0, 0, 256, 256), 60, 60);

  // The arrows span 18 of the box's 24 units; 170 px across puts them at the centre.
  const double scale = 170.0 / 18.0;
  painter.translate(128 - 12 * scale, 128 - 12 * scale);
  painter.scale(scale, scale);
  QPen pen(Qt::white, 2.0);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(parse_move_line_path(QString::fromLatin1(kArrows)));
  painter.end();

  return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
