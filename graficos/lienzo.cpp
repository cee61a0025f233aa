/*
 * Implements TLienzo on a cairo image surface and context, both owned through TCairo. Crear checks
 * the size, builds the surface, paints it white and sets the font. Each drawing call turns integer
 * corners into a cairo path and hands it to Trazar, which fills it with the brush and strokes it
 * with the pen from the current state. Coordinates far outside the image are clipped or clamped
 * first. Pixel reads and writes go straight to the surface memory, flushing before and marking
 * dirty after. Saving encodes PNG through cairo or JPEG through libjpeg into memory, then writes
 * the bytes through GrabarImagen.
 */
#include "lienzo.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <system_error>

#include "archivoatomico.h"
#include "errores.h"
#include "numtext.h"
#include "xmatdefs.h"

// The JPEG library needs FILE declared first.
#include <jpeglib.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELTRA_CON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTRA_CON_ASAN 1
#endif
#endif

#ifdef VELTRA_CON_ASAN
// The font library keeps its configuration cache for the life of the process on purpose; every
// program that draws text would otherwise report it as a leak at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

// Destroys the context before the surface it draws on; either pointer may still be null if Crear
// threw part-way.
struct TLienzo::TCairo {
  cairo_surface_t* superficie = nullptr;
  cairo_t* cr = nullptr;
  ~TCairo() {
    if (cr != nullptr) cairo_destroy(cr);
    if (superficie != nullptr) cairo_surface_destroy(superficie);
  }
};

namespace {

constexpr char kFuente[] = "DejaVu Sans";
// Beyond this many pixels outside the image nothing can show, whatever the pen width.
constexpr double kMargenGuarda = 256.0;

// Clipping produces fractional intersections, so points are held as doubles here.
struct TPuntoR {
  double x;
  double y;
};

// TColor keeps red in the low byte, and cairo wants channels in 0..1: ColorRGB(255, 0, 0) sets red
// to 1.0.
void FijarColor(cairo_t* cr, TColor c) {
  cairo_set_source_rgb(cr, RojoDe(c) / 255.0, VerdeDe(c) / 255.0, AzulDe(c) / 255.0);
}

// Liang-Barsky: cuts the segment to the box; false when nothing of it is inside.
bool RecortarSegmento(TPuntoR& a, TPuntoR& b, double xmin, double ymin, double xmax, double ymax) {
  // Parametric clip over t in [0, 1]; each box side gives p (direction) and q (distance inside),
  // and p == 0 means parallel to that side, which is fully outside when q < 0. Example: a=(-10,5),
  // b=(10,5), box 0..100 gives k=0 r=0.5, so t0=0.5 and a becomes (0,5).
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  double t0 = 0.0;
  double t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - xmin, xmax - a.x, a.y - ymin, ymax - a.y};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return false;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  // b is computed from the original a, so a is copied before being overwritten.
  const TPuntoR a0 = a;
  a = {a0.x + t0 * dx, a0.y + t0 * dy};
  b = {a0.x + t1 * dx, a0.y + t1 * dy};
  return true;
}

// Sutherland-Hodgman against one edge of the box at a time.
template <typename Dentro, typename Corte>
std::vector<TPuntoR> RecortarContraBorde(const std::vector<TPuntoR>& entrada, Dentro dentro,
                                         Corte corte) {
  // Each edge runs from the previous point to the current one, starting from the last point so the
  // polygon is closed. In to in keeps the current point, out to in adds the crossing and the
  // current point, in to out adds only the crossing, and out to out adds nothing.
  std::vector<TPuntoR> salida;
  if (entrada.empty()) return salida;
  TPuntoR previo = entrada.back();
  for (const TPuntoR& actual : entrada) {
    const bool dActual = dentro(actual);
    const bool dPrevio = dentro(previo);
    if (dActual) {
      if (!dPrevio) salida.push_back(corte(previo, actual));
      salida.push_back(actual);
    } else if (dPrevio) {
      salida.push_back(corte(previo, actual));
    }
    previo = actual;
  }
  return salida;
}

std::vector<TPuntoR> RecortarPoligono(std::vector<TPuntoR> pts, double xmin, double ymin,
                                      double xmax, double ymax) {
  // The crossing is asked for only when one end is inside and the other outside, so their x (or y)
  // differ and the division has no zero.
  auto cortaX = [](double x) {
    return [x](const TPuntoR& a, const TPuntoR& b) {
      const double t = (x - a.x) / (b.x - a.x);
      return TPuntoR{x, a.y + t * (b.y - a.y)};
    };
  };
  auto cortaY = [](double y) {
    return [y](const TPuntoR& a, const TPuntoR& b) {
      const double t = (y - a.y) / (b.y - a.y);
      return TPuntoR{a.x + t * (b.x - a.x), y};
    };
  };
  // Left, right, top, then bottom edge; a polygon wholly outside comes back with fewer than two
  // points.
  pts = RecortarContraBorde(
      pts, [&](const TPuntoR& p) { return p.x >= xmin; }, cortaX(xmin));
  pts = RecortarContraBorde(
      pts, [&](const TPuntoR& p) { return p.x <= xmax; }, cortaX(xmax));
  pts = RecortarContraBorde(
      pts, [&](const TPuntoR& p) { return p.y >= ymin; }, cortaY(ymin));
  pts = RecortarContraBorde(
      pts, [&](const TPuntoR& p) { return p.y <= ymax; }, cortaY(ymax));
  return pts;
}

// Cairo's PNG stream callback: appends each chunk to the byte vector and always reports success.
cairo_status_t AcumularBytes(void* destino, const unsigned char* datos, unsigned int n) {
  auto* v = static_cast<std::vector<std::uint8_t>*>(destino);
  v->insert(v->end(), datos, datos + n);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::unique_ptr<TLienzo> TLienzo::Crear(int ancho, int alto) {
  if (ancho < 1 || alto < 1 || ancho > 32767 || alto > 32767) {
    throw Excepcion("Tamaño de imagen no válido: " + std::to_string(ancho) + " x " +
                    std::to_string(alto));
  }
  // Bounded by the area, not only by each side: 32767 x 32767 would take 4 GiB.
  if (std::int64_t{ancho} * alto > kMaximoPixeles) {
    // Example: 8192 x 8192 is exactly kMaximoPixeles (67,108,864) and is accepted; 8193 x 8192 is
    // refused.
    throw Excepcion("Tamaño de imagen no válido: " + std::to_string(ancho) + " x " +
                    std::to_string(alto) + " (más de " + std::to_string(kMaximoPixeles) +
                    " píxeles)");
  }
  auto c = std::make_unique<TCairo>();
  c->superficie = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ancho, alto);
  c->cr = cairo_create(c->superficie);
  // A failed surface leaves the context created on it in an error state, so this one check covers
  // both; TCairo frees whatever was made when the exception leaves.
  if (cairo_status(c->cr) != CAIRO_STATUS_SUCCESS) {
    throw Excepcion("No se puede crear la imagen de " + std::to_string(ancho) + " x " +
                    std::to_string(alto));
  }
  // Crisp shapes, as a pixel canvas draws them; text keeps its own smoothing.
  cairo_set_antialias(c->cr, CAIRO_ANTIALIAS_NONE);
  cairo_select_font_face(c->cr, kFuente, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // Every pixel starts opaque white; the pixel reader drops alpha and relies on the image being
  // opaque.
  cairo_set_source_rgb(c->cr, 1.0, 1.0, 1.0);
  cairo_paint(c->cr);
  std::unique_ptr<TLienzo> l(new TLienzo(ancho, alto, std::move(c)));
  // Brings cairo's font size in line with letraTamano_.
  l->LetraTamano(8);
  return l;
}

TLienzo::TLienzo(int ancho, int alto, std::unique_ptr<TCairo> cairo)
    : ancho_(ancho), alto_(alto), cairo_(std::move(cairo)) {}

TLienzo::~TLienzo() = default;

// Bytes per row, which may exceed four times the width.
int TLienzo::Paso() const { return cairo_image_surface_get_stride(cairo_->superficie); }

const std::uint8_t* TLienzo::Datos() const {
  // Pending cairo drawing must reach memory before the caller reads it.
  cairo_surface_flush(cairo_->superficie);
  return cairo_image_surface_get_data(cairo_->superficie);
}

void TLienzo::LetraTamano(int puntos) {
  letraTamano_ = puntos < 1 ? 1 : puntos;
  // Points become pixels at 96 per inch: 8 points are about 10.67 pixels.
  cairo_set_font_size(cairo_->cr, letraTamano_ * 96.0 / 72.0);
}

bool TLienzo::PlumaVisible() const { return plumaColor_ != ninguno; }

bool TLienzo::BrochaVisible() const { return brochaEstilo_ == bsSolido && brochaColor_ != ninguno; }

// Dash lengths grow with the pen: width 2 dashed is 12 on and 6 off, dotted is 4 and 4. Dashed and
// dotted pens use butt caps, because a cap would extend every dash into its gap. Solid pens use
// round caps when wide and square caps at width 1, so the end pixel is covered.
void TLienzo::AplicarPluma() {
  cairo_t* cr = cairo_->cr;
  FijarColor(cr, plumaColor_);
  const double w = plumaAncho_;
  cairo_set_line_width(cr, w);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (plumaEstilo_ == psRayado) {
    const double d[2] = {6.0 * w, 3.0 * w};
    cairo_set_dash(cr, d, 2, 0.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  } else if (plumaEstilo_ == psPunteado) {
    const double d[2] = {2.0 * w, 2.0 * w};
    cairo_set_dash(cr, d, 2, 0.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  } else {
    cairo_set_dash(cr, nullptr, 0, 0.0);
    cairo_set_line_cap(cr, w > 1.0 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
  }
}

// Fills and strokes the current path, then clears it.
void TLienzo::Trazar(bool rellenar, bool contornear) {
  // fill_preserve keeps the path for the stroke that follows, while cairo_fill consumes it.
  cairo_t* cr = cairo_->cr;
  if (rellenar && BrochaVisible()) {
    FijarColor(cr, brochaColor_);
    if (contornear && PlumaVisible()) {
      cairo_fill_preserve(cr);
    } else {
      cairo_fill(cr);
    }
  }
  if (contornear && PlumaVisible()) {
    AplicarPluma();
    cairo_stroke(cr);
  }
  // The path is cleared even when nothing was painted, so it cannot join the next shape.
  cairo_new_path(cr);
}

namespace {

// A pen of odd width sits on pixel centres.
double Desfase(int ancho) { return ancho % 2 == 1 ? 0.5 : 0.0; }

// Keeps integer coordinates within the range the rasteriser handles; for axis-aligned boxes this
// changes nothing that shows.
double Acotar(int v, int limite) {
  // Clamps to [-256, limite + 256].
  return std::clamp(static_cast<double>(v), -kMargenGuarda, limite + kMargenGuarda);
}

// A box given by two corners in any order: the corners ordered in place, and the box held within
// the rasteriser's range.
struct TCajaAcotada {
  double l, t, r, b;
};
// Swaps the caller's ints in place; Elipse's fallback line relies on the ordered corners.
TCajaAcotada OrdenarYAcotar(int& x1, int& y1, int& x2, int& y2, int ancho, int alto) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return {Acotar(x1, ancho), Acotar(y1, alto), Acotar(x2, ancho), Acotar(y2, alto)};
}

}  // namespace

// The fill covers [l, r) x [t, b).
void TLienzo::Rectangulo(int x1, int y1, int x2, int y2) {
  cairo_t* cr = cairo_->cr;
  const auto [l, t, r, b] = OrdenarYAcotar(x1, y1, x2, y2, ancho_, alto_);
  if (BrochaVisible() && r > l && b > t) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    Trazar(true, false);
  }
  if (PlumaVisible()) {
    // The outline runs over the first and last pixel rows and columns of the box; a box of no
    // width is a line.
    const double o = Desfase(plumaAncho_);
    // Example, pen width 1 and box (2,3)-(6,5): the outline runs through pixel centres 2.5 and 5.5
    // across and 3.5 and 4.5 down, covering columns 2 to 5 and rows 3 and 4. When r == l, orr
    // equals ol and the rectangle is a vertical line.
    const double ol = l + o;
    const double ot = t + o;
    const double orr = std::max(ol, r - 1.0 + o);
    const double ob = std::max(ot, b - 1.0 + o);
    cairo_rectangle(cr, ol, ot, orr - ol, ob - ot);
    Trazar(false, true);
  }
}

void TLienzo::RellenarRect(int x1, int y1, int x2, int y2) {
  const auto [l, t, r, b] = OrdenarYAcotar(x1, y1, x2, y2, ancho_, alto_);
  // A box empty or inverted after clamping draws nothing; only the brush paints here.
  if (r <= l || b <= t) return;
  cairo_rectangle(cairo_->cr, l, t, r - l, b - t);
  Trazar(true, false);
}

// Radii come from the box without its right and bottom edges. Box (0,0)-(11,7) gives rx=5, ry=3
// and centre (5.5, 3.5), reaching pixel centres 0..10 across and 0..6 down.
void TLienzo::Elipse(int x1, int y1, int x2, int y2) {
  const auto [l, t, r, b] = OrdenarYAcotar(x1, y1, x2, y2, ancho_, alto_);
  const double o = 0.5;
  const double rx = std::max(0.0, (r - l - 1.0) * 0.5);
  const double ry = std::max(0.0, (b - t - 1.0) * 0.5);
  if (rx <= 0.0 || ry <= 0.0) {
    // A flat box becomes a line from the ordered corners to the last pixel inside the box.
    Linea(x1, y1, std::max(x1, x2 - 1), std::max(y1, y2 - 1));
    return;
  }
  cairo_t* cr = cairo_->cr;
  cairo_save(cr);
  cairo_translate(cr, l + o + rx, t + o + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * std::numbers::pi);
  // The scale shapes only the path; restoring before stroking keeps the pen round and of its set
  // width.
  cairo_restore(cr);
  Trazar(true, true);
}

void TLienzo::Poligono(const std::vector<TPunto>& puntos) {
  // With fewer than two points there is nothing to draw; clipping can also leave fewer than two.
  if (puntos.size() < 2) return;
  const double o = Desfase(plumaAncho_);
  std::vector<TPuntoR> pts;
  pts.reserve(puntos.size());
  for (const TPunto& p : puntos) pts.push_back({p.x + o, p.y + o});
  pts = RecortarPoligono(std::move(pts), -kMargenGuarda, -kMargenGuarda, ancho_ + kMargenGuarda,
                         alto_ + kMargenGuarda);
  if (pts.size() < 2) return;
  cairo_t* cr = cairo_->cr;
  cairo_move_to(cr, pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
  cairo_close_path(cr);
  Trazar(true, true);
}

void TLienzo::MoverA(int x, int y) { posicion_ = {x, y}; }

// Draws from the position set by MoverA or the previous LineaA, then moves that position to the
// end point.
void TLienzo::LineaA(int x, int y) {
  Linea(posicion_.x, posicion_.y, x, y);
  posicion_ = {x, y};
}

void TLienzo::Linea(int x1, int y1, int x2, int y2) {
  if (!PlumaVisible()) return;
  const double o = Desfase(plumaAncho_);
  TPuntoR a{x1 + o, y1 + o};
  TPuntoR b{x2 + o, y2 + o};
  // A segment wholly beyond the guard box draws nothing.
  if (!RecortarSegmento(a, b, -kMargenGuarda, -kMargenGuarda, ancho_ + kMargenGuarda,
                        alto_ + kMargenGuarda)) {
    return;
  }
  cairo_t* cr = cairo_->cr;
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
  Trazar(false, true);
}

void TLienzo::Pixel(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= ancho_ || y >= alto_ || c == ninguno) return;
  // Flushed before the memory is written directly, and marked dirty after, so cairo's cached view
  // stays in step.
  cairo_surface_flush(cairo_->superficie);
  unsigned char* fila =
      cairo_image_surface_get_data(cairo_->superficie) + static_cast<std::ptrdiff_t>(y) * Paso();
  // Surface pixels are native-endian 32-bit words, so a uint32 copy matches them; alpha is always
  // opaque.
  const std::uint32_t argb = 0xFF000000u | (static_cast<std::uint32_t>(RojoDe(c)) << 16) |
                             (static_cast<std::uint32_t>(VerdeDe(c)) << 8) | AzulDe(c);
  std::memcpy(fila + static_cast<std::ptrdiff_t>(x) * 4, &argb, 4);
  cairo_surface_mark_dirty_rectangle(cairo_->superficie, x, y, 1, 1);
}

TColor TLienzo::Pixel(int x, int y) const {
  // Out-of-range reads return ninguno; alpha is dropped and the channels are repacked with red in
  // the low byte.
  if (x < 0 || y < 0 || x >= ancho_ || y >= alto_) return ninguno;
  const std::uint8_t* fila = Datos() + static_cast<std::ptrdiff_t>(y) * Paso();
  std::uint32_t argb = 0;
  std::memcpy(&argb, fila + static_cast<std::ptrdiff_t>(x) * 4, 4);
  return ColorRGB(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                  static_cast<std::uint8_t>(argb));
}

void TLienzo::Recortar(int x1, int y1, int x2, int y2) {
  cairo_t* cr = cairo_->cr;
  // Resetting first makes the new rectangle replace the old clip instead of narrowing it. An empty
  // box clips everything out.
  cairo_reset_clip(cr);
  const auto [l, t, r, b] = OrdenarYAcotar(x1, y1, x2, y2, ancho_, alto_);
  cairo_rectangle(cr, l, t, r - l, b - t);
  cairo_clip(cr);
}

void TLienzo::Texto(int x, int y, const std::string& texto) {
  if (texto.empty()) return;
  // A text placed this far away cannot reach the image.
  constexpr int kLejos = 1 << 20;
  if (x < -kLejos || x > kLejos || y < -kLejos || y > kLejos) return;
  cairo_t* cr = cairo_->cr;
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, texto.c_str(), &te);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // Cairo's y axis points down, so the angle is negated to turn counter-clockwise: 900 tenths
  // becomes -pi/2.
  cairo_rotate(cr, -letraOrientacion_ * std::numbers::pi / 1800.0);
  if (BrochaVisible()) {
    FijarColor(cr, brochaColor_);
    // The background cell is drawn in the rotated frame, so it turns with the text.
    cairo_rectangle(cr, 0.0, 0.0, AnchoTexto(texto), AltoTexto(texto));
    cairo_fill(cr);
  }
  FijarColor(cr, letraColor_);
  // The baseline sits one ascent below y, so the top of the cell is at y.
  cairo_move_to(cr, 0.0, fe.ascent);
  cairo_show_text(cr, texto.c_str());
  cairo_new_path(cr);
  cairo_restore(cr);
}

int TLienzo::AnchoTexto(const std::string& texto) {
  if (texto.empty()) return 0;
  cairo_text_extents_t te;
  cairo_text_extents(cairo_->cr, texto.c_str(), &te);
  // Uses the advance rather than the inked bounds, so spaces count towards the width.
  return CeilToInt(te.x_advance);
}

int TLienzo::AltoTexto(const std::string& /*texto*/) {
  // The cell height of the font, whatever the text, so rows line up.
  cairo_font_extents_t fe;
  cairo_font_extents(cairo_->cr, &fe);
  return CeilToInt(fe.ascent + fe.descent);
}

namespace {

// An image goes through the one atomic writer; its failure keeps the charts' own message.
void GrabarImagen(const std::filesystem::path& ruta, const std::vector<std::uint8_t>& bytes) {
  // An ExcepcionES from the writer is replaced by one naming the image path.
  try {
    GrabarArchivoAtomico(
        ruta.string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const ExcepcionES&) {
    throw ExcepcionES("Error escribiendo el archivo: " + ruta.generic_string());
  }
}

}  // namespace

void TLienzo::GuardarJPG(const std::filesystem::path& ruta, int calidad) const {
  GrabarImagen(ruta, CodificarJPEG(Datos(), ancho_, alto_, Paso(), calidad));
}

void TLienzo::GuardarPNG(const std::filesystem::path& ruta) const {
  std::vector<std::uint8_t> bytes;
  // Pending drawing must reach the surface before it is encoded.
  cairo_surface_flush(cairo_->superficie);
  if (cairo_surface_write_to_png_stream(cairo_->superficie, AcumularBytes, &bytes) !=
      CAIRO_STATUS_SUCCESS) {
    throw ExcepcionES("Error escribiendo el archivo: " + ruta.generic_string());
  }
  GrabarImagen(ruta, bytes);
}

namespace {

// base comes first so that info->err, which points at it, can be cast back to the whole struct.
struct TErrorJPEG {
  jpeg_error_mgr base;
  std::jmp_buf salto;
};

[[noreturn]] void SalidaErrorJPEG(j_common_ptr info) {
  // Jumps back to ComprimirJPEG's setjmp instead of libjpeg's default exit from the process.
  std::longjmp(reinterpret_cast<TErrorJPEG*>(info->err)->salto, 1);
}

void SinMensajesJPEG(j_common_ptr /*info*/) {}

// Only plain data lives in this frame, so the jump out of the encoder skips no destructor.
bool ComprimirJPEG(const std::uint8_t* datos, int ancho, int alto, int paso, int calidad,
                   std::uint8_t* fila, unsigned char** salida, unsigned long* tamano) {
  jpeg_compress_struct info;
  TErrorJPEG error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = SalidaErrorJPEG;
  error.base.output_message = SinMensajesJPEG;
  // A nonzero return means an encoder error jumped here.
  if (setjmp(error.salto) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // libjpeg allocates the output buffer; CodificarJPEG releases it with free.
  jpeg_mem_dest(&info, salida, tamano);
  info.image_width = static_cast<JDIMENSION>(ancho);
  info.image_height = static_cast<JDIMENSION>(alto);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, calidad, TRUE);
  // Full colour resolution: thin coloured lines and markers stay sharp.
  info.comp_info[0].h_samp_factor = 1;
  info.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  // Each row is converted from 32-bit ARGB words into packed RGB in fila, which holds 3 * ancho
  // bytes.
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* origen = datos + static_cast<std::ptrdiff_t>(info.next_scanline) * paso;
    for (int x = 0; x < ancho; ++x) {
      std::uint32_t argb = 0;
      std::memcpy(&argb, origen + static_cast<std::ptrdiff_t>(x) * 4, 4);
      fila[3 * x] = static_cast<std::uint8_t>(argb >> 16);
      fila[3 * x + 1] = static_cast<std::uint8_t>(argb >> 8);
      fila[3 * x + 2] = static_cast<std::uint8_t>(argb);
    }
    JSAMPROW filas[1] = {fila};
    jpeg_write_scanlines(&info, filas, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> CodificarJPEG(const std::uint8_t* datos, int ancho, int alto, int paso,
                                        int calidad) {
  // The row buffer is owned here, so no destructor sits in the frame the longjmp crosses.
  std::vector<std::uint8_t> fila(static_cast<std::size_t>(ancho) * 3);
  unsigned char* salida = nullptr;
  unsigned long tamano = 0;
  const bool ok = ComprimirJPEG(datos, ancho, alto, paso, std::clamp(calidad, 0, 100), fila.data(),
                                &salida, &tamano);
  std::vector<std::uint8_t> bytes;
  if (ok && salida != nullptr) bytes.assign(salida, salida + tamano);
  // Freed whether or not encoding succeeded, since the destination may have allocated before
  // failing.
  std::free(salida);
  if (!ok) throw Excepcion("Error codificando la imagen JPEG");
  return bytes;
}
