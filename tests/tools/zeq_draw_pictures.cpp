// Draws the two embedded pictures of the program: the flow chart
// (zeqflowchart.png, 720 x 540) and the logo (ntrip-logo.png, 64 x 64).
//   zeq_draw_pictures OUTPUT_DIR
// The committed files in gui/resources/ were made with it.
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <cstdio>

namespace {
// In the chart blue marks observation and ephemeris streams, red marks corrections, and grey fills
// the proxy bars.
const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 60, 200);
const QColor kRed(210, 0, 0);
const QColor kGrey(165, 165, 165);

// The size is given in pixels, not points, so the text keeps its proportion to the fixed pixel
// layout whatever the screen resolution.
QFont chartFont(int pixels, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// Text centred on x with its baseline at y.
void centredText(QPainter& p, double x, double y, const QString& text) {
  // The width is measured with the painter's current font, so the caller has to set the font
  // before this call.
  const double w = QFontMetricsF(p.font()).horizontalAdvance(text);
  p.drawText(QPointF(x - w / 2, y), text);
}

// Socket symbol: arcs around the end of a connection line, opening towards
// the line. Three arcs mark a server listening on a port, one arc a client.
void socketArcs(QPainter& p, QPointF at, double towardsDeg, int count, const QColor& color) {
  p.save();
  p.setPen(QPen(color, 1.6));
  p.setBrush(Qt::NoBrush);
  // The radii are 6, 10 and 14 pixels. Each arc spans 100 degrees centred on towardsDeg: for 180
  // it runs from 130 to 230 degrees, on the left of the point.
  for (int i = 0; i < count; ++i) {
    const double r = 6 + 4 * i;
    const QRectF box(at.x() - r, at.y() - r, 2 * r, 2 * r);
    // Qt angles run counter-clockwise in 1/16 degree from three o'clock.
    p.drawArc(box, qRound((towardsDeg - 50) * 16), 100 * 16);
  }
  p.restore();
}

// The angle counts counter-clockwise from the right, while y grows downwards in the image, hence
// the positive sine in back. For 0 degrees back is (-10, 0) and side is (0, 4.5), so the base lies
// ten pixels left of the tip and is nine wide. Pen and brush are restored for the caller.
void arrowHead(QPainter& p, QPointF tip, double directionDeg, const QColor& color) {
  const double a = qDegreesToRadians(directionDeg);
  const QPointF back(-std::cos(a) * 10, std::sin(a) * 10);
  const QPointF side(std::sin(a) * 4.5, std::cos(a) * 4.5);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(QPolygonF({tip, tip + back + side, tip + back - side}));
  p.restore();
}

// A horizontal connection between a client and a server, with the arrow
// pointing in the direction of the data.
void connection(QPainter& p, QPointF client, QPointF server, bool dataToServer,
                const QColor& color) {
  // This coloured pen stays set after the call, so callers choose black again before they write
  // text.
  p.setPen(QPen(color, 2));
  p.drawLine(client, server);
  // The arcs have to open towards the line: at a server on the right the line arrives from the
  // left, which is 180 degrees, and the client end gets the opposite angle.
  const bool serverRight = server.x() > client.x();
  socketArcs(p, server, serverRight ? 180 : 0, 3, color);
  socketArcs(p, client, serverRight ? 0 : 180, 1, color);
  const QPointF source = dataToServer ? client : server;
  const QPointF target = dataToServer ? server : client;
  // The tip sits at three quarters of the way, clear of the arcs at the target. From x = 18 to a
  // server at 110 it lands on 87, while the outermost arc begins at 96.
  arrowHead(p, source + (target - source) * 0.75, target.x() > source.x() ? 0 : 180, color);
}

// A file symbol (sheet with a folded corner) with up to two lines of text.
void fileSymbol(QPainter& p, const QRectF& r, const QString& line1, const QString& line2) {
  // The outline cuts off the top right corner, and the polyline then draws the two edges of the
  // folded flap. The baselines are 14 pixels apart around the middle of the sheet.
  const double fold = 10;
  QPainterPath path;
  path.moveTo(r.topLeft());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.bottomRight());
  path.lineTo(r.bottomLeft());
  path.closeSubpath();
  p.setPen(QPen(kBlack, 1.4));
  p.setBrush(Qt::white);
  p.drawPath(path);
  p.drawPolyline(QPolygonF({QPointF(r.right() - fold, r.top()),
                            QPointF(r.right() - fold, r.top() + fold),
                            QPointF(r.right(), r.top() + fold)}));
  p.setFont(chartFont(11));
  centredText(p, r.center().x(), r.center().y() - 1, line1);
  centredText(p, r.center().x(), r.center().y() + 13, line2);
}

void box(QPainter& p, const QRectF& r, double width) {
  p.setPen(QPen(kBlack, width));
  // Without this the rectangle would be filled with the brush an earlier call left, such as the
  // grey of proxyBar(), and would cover what is already drawn inside.
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
}

// Call it after connection(), so that the bar covers the line it interrupts. It leaves a black pen
// and a grey brush behind.
void proxyBar(QPainter& p, double x, double lineY) {
  p.setPen(Qt::NoPen);
  p.setBrush(kGrey);
  p.drawRect(QRectF(x - 5, lineY - 14, 10, 28));
  p.setPen(kBlack);
  p.setFont(chartFont(11));
  centredText(p, x, lineY + 28, QStringLiteral("Proxy"));
}

// A straight arrow between two points (tip at `to`).
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& color) {
  p.setPen(QPen(color, 2));
  p.drawLine(from, to);
  // The y difference is taken as from minus to, because arrowHead() expects angles with y upwards.
  // An arrow from (390, 370) down to (390, 412) gives atan2(-42, 0), which is -90 degrees.
  const double deg = qRadiansToDegrees(std::atan2(from.y() - to.y(), to.x() - from.x()));
  arrowHead(p, to, deg, color);
}

// Draws everything with one painter in fixed pixel coordinates, from the caster on the left to the
// engine on the right. Later shapes cover earlier ones, and the helpers leave pen, brush and font
// changed, so each block sets what it needs before it writes.
QImage flowChart() {
  QImage image(720, 540, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  p.setPen(kBlack);
  p.setFont(chartFont(21, true));
  centredText(p, 360, 38, QStringLiteral("OKV Ntrip Client (ZEQ) Flow Chart"));

  // Reference stations and a correction provider feed the caster.
  const QRectF caster(110, 150, 80, 220);
  p.setFont(chartFont(11));
  p.setPen(kBlack);
  p.drawText(QPointF(12, 156), QStringLiteral("Reference"));
  p.drawText(QPointF(12, 169), QStringLiteral("Stations"));
  // The lines end exactly on the caster's left edge; moving the rectangle moves them along.
  for (double y : {188.0, 222.0, 256.0}) connection(p, QPointF(18, y), QPointF(caster.left(), y), true, kBlue);
  p.setPen(kBlack);
  p.setFont(chartFont(11));
  p.drawText(QPointF(12, 303), QStringLiteral("Ephemeris"));
  p.drawText(QPointF(12, 316), QStringLiteral("Corrections"));
  connection(p, QPointF(18, 330), QPointF(caster.left(), 330), true, kRed);

  // Drawn after the connections, so the outline lies over the ends of their lines.
  box(p, caster, 2);
  p.setPen(kBlack);
  p.setFont(chartFont(14, true));
  centredText(p, caster.center().x(), caster.center().y() - 4, QStringLiteral("NTRIP"));
  centredText(p, caster.center().x(), caster.center().y() + 14, QStringLiteral("Caster"));

  // The program, a client of the caster, possibly through a proxy.
  const QRectF zeq(330, 170, 120, 200);
  const double obsY = 236, corrY = 320;
  p.setFont(chartFont(11));
  p.setPen(kBlack);
  centredText(p, 260, 201, QStringLiteral("Observations and"));
  centredText(p, 260, 214, QStringLiteral("Broadcast Ephemeris"));
  // The program is the client here although the data flows to it, so the three server arcs sit at
  // the caster and the arrow points right.
  connection(p, QPointF(zeq.left(), obsY), QPointF(caster.right(), obsY), false, kBlue);
  proxyBar(p, 272, obsY);
  p.setPen(kBlack);
  p.setFont(chartFont(11));
  centredText(p, 260, 298, QStringLiteral("Ephemeris Corrections"));
  connection(p, QPointF(zeq.left(), corrY), QPointF(caster.right(), corrY), false, kRed);
  proxyBar(p, 272, corrY);

  box(p, zeq, 2.5);
  p.setPen(kBlack);
  p.setFont(chartFont(18, true));
  centredText(p, zeq.center().x(), zeq.top() + 28, QStringLiteral("ZEQ"));
  const QRectF decoder(350, 262, 80, 34);
  box(p, decoder, 1.4);
  p.setFont(chartFont(12));
  centredText(p, decoder.center().x(), decoder.center().y() + 4, QStringLiteral("Decoder"));

  // Files: header skeletons in, RINEX files out above, correction files below.
  const QRectF skeleton(262, 70, 96, 52);
  const QRectF observation(384, 70, 96, 52);
  const QRectF ephemeris(496, 70, 96, 52);
  fileSymbol(p, skeleton, QStringLiteral("RINEX Header"), QStringLiteral("Skeleton"));
  fileSymbol(p, observation, QStringLiteral("RINEX"), QStringLiteral("Observation"));
  fileSymbol(p, ephemeris, QStringLiteral("RINEX"), QStringLiteral("Ephemeris"));
  // x = 345 lies within both the skeleton sheet (262 to 358) and the program's box (330 to 450),
  // so a straight vertical arrow joins them. The same holds for 432 and the observation sheet.
  arrow(p, QPointF(345, skeleton.bottom()), QPointF(345, zeq.top()), kBlack);
  arrow(p, QPointF(432, zeq.top()), QPointF(432, observation.bottom()), kBlack);
  p.setPen(QPen(kBlack, 2));
  // The ephemeris sheet lies outside the box's width, so its line branches off the observation
  // arrow at y = 146. The arrow that follows starts at 140, inside the last piece that ends at
  // 136, which leaves no gap.
  p.drawPolyline(QPolygonF({QPointF(432, 146), QPointF(544, 146), QPointF(544, 136)}));
  arrow(p, QPointF(544, 140), QPointF(544, ephemeris.bottom()), kBlack);
  const QRectF corrFiles(342, 412, 96, 52);
  fileSymbol(p, corrFiles, QStringLiteral("Ephemeris"), QStringLiteral("Correction"));
  arrow(p, QPointF(390, zeq.bottom()), QPointF(390, corrFiles.top()), kBlack);

  // The real-time engine, a client of the program's ports.
  const QRectF engine(590, 170, 120, 200);
  p.setPen(kBlack);
  p.setFont(chartFont(11));
  centredText(p, 520, 195, QStringLiteral("Synchronized"));
  centredText(p, 520, 208, QStringLiteral("Observations"));
  // The roles turn round on this side: the program is the server with three arcs, and the engine
  // connects to it as a client.
  connection(p, QPointF(engine.left(), 218), QPointF(zeq.right(), 218), false, kBlue);
  p.setPen(kBlack);
  p.setFont(chartFont(11));
  centredText(p, 520, 270, QStringLiteral("RINEX Ephemeris"));
  connection(p, QPointF(engine.left(), 280), QPointF(zeq.right(), 280), false, kBlue);
  p.setPen(kBlack);
  p.setFont(chartFont(11));
  centredText(p, 520, 322, QStringLiteral("Ephemeris"));
  centredText(p, 520, 335, QStringLiteral("Corrections"));
  connection(p, QPointF(engine.left(), 345), QPointF(zeq.right(), 345), false, kRed);

  box(p, engine, 2);
  p.setPen(kBlack);
  p.setFont(chartFont(14, true));
  centredText(p, engine.center().x(), engine.top() + 24, QStringLiteral("Real-time"));
  centredText(p, engine.center().x(), engine.top() + 42, QStringLiteral("Engine"));
  const QRectF ppp(602, 252, 96, 46);
  box(p, ppp, 1.4);
  p.setFont(chartFont(11));
  centredText(p, ppp.center().x(), ppp.center().y() - 2, QStringLiteral("Precise Point"));
  centredText(p, ppp.center().x(), ppp.center().y() + 12, QStringLiteral("Positioning"));
  arrow(p, QPointF(engine.center().x(), engine.bottom()), QPointF(engine.center().x(), 420), kBlack);
  p.setPen(kBlack);
  p.setFont(chartFont(13, true));
  centredText(p, engine.center().x(), 440, QStringLiteral("Coordinates"));

  // Legend.
  p.setPen(kBlack);
  p.setFont(chartFont(12, true));
  p.drawText(QPointF(14, 470), QStringLiteral("Socket communication"));
  p.setPen(QPen(kBlack, 2));
  p.drawLine(QPointF(16, 490), QPointF(46, 490));
  // The same helper as in the chart, so the legend keeps matching if the arcs are changed: three
  // for a server, one for a client.
  socketArcs(p, QPointF(46, 490), 180, 3, kBlack);
  p.setPen(QPen(kBlack, 2));
  p.drawLine(QPointF(16, 514), QPointF(46, 514));
  socketArcs(p, QPointF(46, 514), 180, 1, kBlack);
  p.setPen(kBlack);
  p.setFont(chartFont(11));
  p.drawText(QPointF(58, 494), QStringLiteral("Server listening on a port"));
  p.drawText(QPointF(58, 518), QStringLiteral("Client connected to a host and port"));

  // Footer.
  p.setFont(chartFont(11));
  const QString footer = QStringLiteral("OKV Ntrip Client (ZEQ), Version 1.6, December 2026");
  // The width is subtracted so that the text ends at x = 706, 14 pixels from the right edge,
  // whatever its length.
  const double fw = QFontMetricsF(p.font()).horizontalAdvance(footer);
  p.drawText(QPointF(706 - fw, 528), footer);
  // The return value is made before local objects are destroyed, so painting has to be ended
  // explicitly first.
  p.end();
  return image;
}

// Paints from back to front: struts, wings, body, mast and dish. The order matters where parts
// overlap, because the later ones hide the ends of the earlier ones.
QImage logo() {
  QImage image(64, 64, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; the fill gives the logo its transparent background.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  const QColor panel(30, 80, 210);
  const QColor panelLine(150, 185, 255);
  const QColor body(245, 140, 20);
  const QColor bodyDark(190, 95, 0);

  // Struts from the body to the wings.
  p.setPen(QPen(bodyDark, 2.5));
  // The struts reach one pixel into the body, which spans x = 25 to 39 and is painted over them
  // later.
  p.drawLine(QPointF(20, 38), QPointF(26, 38));
  p.drawLine(QPointF(38, 38), QPointF(44, 38));

  // Two wings of solar panels, three cells each.
  for (const double left : {2.0, 44.0}) {
    const QRectF wing(left, 29, 18, 18);
    p.setPen(QPen(panel.darker(140), 1));
    p.setBrush(panel);
    p.drawRect(wing);
    p.setPen(QPen(panelLine, 1));
    // The upright dividers stand at left + 6 and left + 12. Their ends stop half a pixel inside
    // the wing so that they do not cross its border.
    for (int i = 1; i < 3; ++i) p.drawLine(QPointF(left + 6 * i, 29.5), QPointF(left + 6 * i, 46.5));
    p.drawLine(QPointF(left + 0.5, 38), QPointF(left + 17.5, 38));
  }

  // Body.
  QLinearGradient shade(QPointF(25, 0), QPointF(39, 0));
  shade.setColorAt(0, body.lighter(120));
  shade.setColorAt(1, bodyDark);
  p.setPen(QPen(bodyDark, 1));
  p.setBrush(shade);
  p.drawRoundedRect(QRectF(25, 28, 14, 22), 2.5, 2.5);

  // Antenna: a mast with a dish on top.
  p.setPen(QPen(bodyDark, 2));
  p.drawLine(QPointF(32, 28), QPointF(32, 16));
  p.setPen(QPen(bodyDark, 1));
  p.setBrush(body);
  QPainterPath dish;
  dish.moveTo(23, 10);
  // The curve's lowest point is at 0.25 * 10 + 0.5 * 24 + 0.25 * 10 = 17, just below the mast's
  // top at 16, so the dish covers the joint. Closing the path draws the straight rim.
  dish.quadTo(32, 24, 41, 10);
  dish.closeSubpath();
  p.drawPath(dish);
  p.setBrush(bodyDark);
  p.drawEllipse(QPointF(32, 8.5), 2, 2);
  p.end();
  return image;
}

bool save(const QImage& image, const QString& path) {
  // The format is named, so it does not depend on the file's suffix.
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}
}  // namespace

int main(int argc, char* argv[]) {
  // Qt reads the variable when the application object is constructed, so it has to be set before
  // that. Offscreen lets the tool run without a display; a platform chosen by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Checked after the application object exists, because QGuiApplication removes the Qt options it
  // recognises from argc and argv.
  if (argc != 2) {
    std::fprintf(stderr, "usage: zeq_draw_pictures OUTPUT_DIR\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  // If the chart cannot be written, the logo is neither drawn nor saved. The output folder has to
  // exist already, as nothing here creates it.
  const bool ok = save(flowChart(), dir.filePath(QStringLiteral("zeqflowchart.png"))) &&
                  save(logo(), dir.filePath(QStringLiteral("ntrip-logo.png")));
  return ok ? 0 : 1;
}
