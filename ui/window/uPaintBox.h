#pragma once

#include <QImage>
#include <QWidget>

class TLienzo;

// A drawing surface: it shows the last picture it was given and reports the mouse in the
// picture's own pixels. It asks for its design size and grows or shrinks with the window; the
// picture is kept, so a copy of a region reads what the user sees.
class TPaintBox : public QWidget {
  Q_OBJECT

 public:
  TPaintBox(const QString& nombre, int ancho, int alto, QWidget* padre = nullptr);

  [[nodiscard]] QSize sizeHint() const override { return diseno_; }
  [[nodiscard]] QSize minimumSizeHint() const override;

  // The picture drawn from now on, at its own device pixel ratio; a null image leaves the box
  // empty.
  void MostrarImagen(const QImage& imagen);
  void Rellenar(const QColor& color);
  [[nodiscard]] const QImage& Imagen() const { return imagen_; }

  // The box's size in screen pixels (its design size until a layout has placed it), picture
  // pixels per screen pixel on its screen (whole, at least 1), and the size in picture pixels
  // that fills the box.
  [[nodiscard]] QSize Tamano() const;
  [[nodiscard]] int EscalaPx() const;
  [[nodiscard]] QSize TamanoImagen() const;

 signals:
  void MouseMove(int x, int y);
  void MouseDown(int x, int y);
  // The box changed size: a picture drawn for it no longer fills it.
  void Redimensionado();

 protected:
  void paintEvent(QPaintEvent* evento) override;
  void mouseMoveEvent(QMouseEvent* evento) override;
  void mousePressEvent(QMouseEvent* evento) override;
  void resizeEvent(QResizeEvent* evento) override;

 private:
  [[nodiscard]] QPoint EnPixeles(const QPointF& p) const;

  QSize diseno_;
  QImage imagen_;
};

// A copy of a canvas's pixels as an image the window can show and put on the clipboard.
QImage ImagenDeLienzo(const TLienzo& lienzo);
