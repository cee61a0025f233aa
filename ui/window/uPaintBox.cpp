#include "uPaintBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "lienzo.h"

TPaintBox::TPaintBox(const QString& nombre, int ancho, int alto, QWidget* padre)
    : QWidget(padre), diseno_(ancho, alto) {
  setObjectName(nombre);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Moves without a pressed button feed the read-outs.
  setMouseTracking(true);
}

QSize TPaintBox::minimumSizeHint() const {
  // Small enough for the design's pages on a 1280 x 720 screen, large enough to read a farm.
  return {std::min(diseno_.width(), 360), std::min(diseno_.height(), 240)};
}

int TPaintBox::EscalaPx() const {
  return std::max(1, static_cast<int>(std::lround(devicePixelRatioF())));
}

QSize TPaintBox::Tamano() const {
  // A box no layout has placed yet (on a page never shown) is drawn at its design size.
  return testAttribute(Qt::WA_Resized) ? size() : sizeHint();
}

QSize TPaintBox::TamanoImagen() const { return Tamano() * EscalaPx(); }

void TPaintBox::MostrarImagen(const QImage& imagen) {
  imagen_ = imagen;
  update();
}

void TPaintBox::Rellenar(const QColor& color) {
  QImage img(TamanoImagen(), QImage::Format_RGB32);
  img.setDevicePixelRatio(EscalaPx());
  img.fill(color);
  MostrarImagen(img);
}

void TPaintBox::paintEvent(QPaintEvent* /*evento*/) {
  QPainter p(this);
  if (imagen_.isNull()) {
    // An empty box still shows where the drawing goes.
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    return;
  }
  p.drawImage(0, 0, imagen_);
}

QPoint TPaintBox::EnPixeles(const QPointF& p) const {
  const qreal r = imagen_.isNull() ? 1.0 : imagen_.devicePixelRatio();
  return {static_cast<int>(std::floor(p.x() * r)), static_cast<int>(std::floor(p.y() * r))};
}

void TPaintBox::mouseMoveEvent(QMouseEvent* evento) {
  const QPoint q = EnPixeles(evento->position());
  emit MouseMove(q.x(), q.y());
}

void TPaintBox::mousePressEvent(QMouseEvent* evento) {
  const QPoint q = EnPixeles(evento->position());
  emit MouseDown(q.x(), q.y());
}

void TPaintBox::resizeEvent(QResizeEvent* evento) {
  QWidget::resizeEvent(evento);
  emit Redimensionado();
}

QImage ImagenDeLienzo(const TLienzo& lienzo) {
  // The canvas's pixels are native-endian opaque 0xAARRGGBB words, which is QImage's RGB32.
  const QImage vista(lienzo.Datos(), lienzo.Ancho(), lienzo.Alto(), lienzo.Paso(),
                     QImage::Format_RGB32);
  return vista.copy();
}
