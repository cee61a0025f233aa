#include "uComandosVentana.h"

#include <QCoreApplication>
#include <QImage>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <streambuf>

#include "carpetas.h"
#include "errores.h"
#include "fechas.h"
#include "lienzo.h"
#include "numtext.h"
#include "uFormatosQt.h"
#include "uPaintBox.h"
#include "uavance.h"
#include "ucomandos_calibracion.h"
#include "ucomandos_informe.h"
#include "ucomandos_modeloteorico.h"
#include "ucomandos_restricciones.h"
#include "ucurvasaeros.h"
#include "uestimacion_ejecucion.h"
#include "ugraficador.h"
#include "ulineacomandos_comun.h"
#include "uparquedemo.h"
#include "urosx.h"

using TDialogo = TVistaComandos::TDialogo;
using TSuperficie = TVistaComandos::TSuperficie;

namespace {

// The edits the commands read, by name.
struct TCampoTexto {
  const char* control;
  std::string TTextosVentana::*campo;
};
constexpr TCampoTexto kCamposLeidos[] = {
    {"eDir", &TTextosVentana::eDir},
    {"eVAnemoEntrada", &TTextosVentana::eVAnemoEntrada},
    {"eAlfaTerreno", &TTextosVentana::eAlfaTerreno},
    {"eGamma_Atmosfera", &TTextosVentana::eGamma_Atmosfera},
    {"efpv3pe", &TTextosVentana::efpv3pe},
    {"eFactorPerdidasParque", &TTextosVentana::eFactorPerdidasParque},
    {"eLimiteDePotencia", &TTextosVentana::eLimiteDePotencia},
    {"eEthaMeteo", &TTextosVentana::eEthaMeteo},
    {"vientoparapot", &TTextosVentana::vientoparapot},
    {"eEthaMolino", &TTextosVentana::eEthaMolino},
    {"eNidCentral", &TTextosVentana::eNidCentral},
    {"PorcentajeAjusteCurvaSinf", &TTextosVentana::PorcentajeAjusteCurvaSinf},
    {"PorcentajeAjusteCurvaSsup", &TTextosVentana::PorcentajeAjusteCurvaSsup},
    {"NIDcentralesAunir", &TTextosVentana::NIDcentralesAunir},
    {"NIDcentralAnemo", &TTextosVentana::NIDcentralAnemo},
    {"NIDsupercentralBorrar", &TTextosVentana::NIDsupercentralBorrar},
};

}  // namespace

// Copies every character to standard output and hands each finished line to the window's status
// bar. Lines come from the worker thread and the window takes them on its own; only the newest
// waits, so a model that writes thousands of lines does not flood the window. Once the user has
// asked to cancel, the next character raises TCancelado on the worker (the stream over it rethrows
// it, see TComandosVentana's constructor).
class TSalidaProgreso : public std::streambuf {
 public:
  explicit TSalidaProgreso(TVistaComandos& ventana) : ventana_(&ventana) {}

  // A new piece of work: no cancellation pending, and its range when it walks dates.
  void Empezar(std::optional<TAvance> avance) {
    cancelar_ = false;
    avance_ = std::move(avance);
    estimando_ = false;
    linea_.clear();
  }
  void Cancelar() { cancelar_ = true; }

  // The work has reached instant t before it writes its samples (on the worker): the percentage
  // moves with the last line kept, and a cancellation asked for stops the work here too.
  void Instante(TFechaHora t) {
    Comprobar();
    if (!avance_ || estimando_) return;
    const int antes = avance_->Porcentaje();
    avance_->Instante(t);
    if (avance_->Porcentaje() == antes) return;
    {
      const std::lock_guard<std::mutex> g(ultima_->cerrojo);
      ultima_->porcentaje = avance_->Porcentaje();
      ultima_->restante = avance_->Restante();
    }
    Publicar();
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Comprobar();
    std::cout.put(traits_type::to_char_type(c));
    Acumular(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Comprobar();
    std::cout.write(s, n);
    for (std::streamsize i = 0; i < n; ++i) Acumular(s[i]);
    return n;
  }
  int sync() override {
    std::cout.flush();
    return 0;
  }

 private:
  struct TUltimaLinea {
    std::mutex cerrojo;
    std::string linea;
    std::optional<int> porcentaje;
    std::string restante;
    std::atomic<bool> pendiente{false};
  };

  void Comprobar() const {
    if (cancelar_) throw TCancelado();
  }

  // A restriction run's estimation walks no dates: once its back-test starts, the bar counts the
  // back-test's steps from 0 instead, the combined model's share of the samples being the longest.
  void LeerAvance() {
    static const std::string kInicio = "Backtest de los estimadores";
    static const std::string kMuestras = "Muestras: ";
    static const std::string kCombinado = "Modelo combinado: ";
    static const std::string kPeriodos = "Periodos sintéticos: ";
    const auto empieza = [this](const std::string& p) { return linea_.rfind(p, 0) == 0; };
    if (empieza(kInicio)) {
      avance_.emplace(0.0, 1.0);
      estimando_ = true;
      return;
    }
    if (!estimando_) {
      (void)avance_->Linea(linea_);
      return;
    }
    if (empieza(kMuestras)) {
      avance_->Fijar(0.02);
    } else if (empieza(kCombinado)) {
      // "Modelo combinado: 40 % de 1200 muestras"
      std::int32_t por_ciento = 0;
      const std::size_t fin = linea_.find(" %", kCombinado.size());
      if (fin != std::string::npos &&
          TextoAEnteroOk(linea_.substr(kCombinado.size(), fin - kCombinado.size()), por_ciento)) {
        avance_->Fijar(0.05 + 0.9 * por_ciento / 100.0);
      }
    } else if (empieza(kPeriodos)) {
      avance_->Fijar(0.97);
    }
  }

  void Acumular(char c) {
    if (c != '\n' && c != '\r') {
      linea_ += c;
      return;
    }
    if (linea_.empty()) return;
    // Read here, on the worker: the line is in the settings in force when it was written.
    if (avance_) LeerAvance();
    {
      const std::lock_guard<std::mutex> g(ultima_->cerrojo);
      ultima_->linea.swap(linea_);
      ultima_->porcentaje.reset();
      ultima_->restante.clear();
      if (avance_) {
        ultima_->porcentaje = avance_->Porcentaje();
        ultima_->restante = avance_->Restante();
      }
    }
    linea_.clear();
    Publicar();
  }

  // Hands the newest line and percentage to the window, unless a hand-over is already on its way.
  void Publicar() {
    if (ultima_->pendiente.exchange(true)) return;
    // Dropped with the window if it goes first.
    QMetaObject::invokeMethod(
        &ventana_->Contexto(),
        [v = ventana_, u = ultima_] {
          std::string linea, restante;
          std::optional<int> porcentaje;
          {
            // Cleared before the read: a line that comes after it is posted anew.
            const std::lock_guard<std::mutex> g(u->cerrojo);
            u->pendiente = false;
            linea = u->linea;
            porcentaje = u->porcentaje;
            restante = u->restante;
          }
          v->MostrarProgreso(linea, porcentaje, restante);
        },
        Qt::QueuedConnection);
  }

  TVistaComandos* ventana_;
  std::atomic<bool> cancelar_{false};
  std::optional<TAvance> avance_;
  // The work has gone on to a restriction run's estimation.
  bool estimando_ = false;
  std::string linea_;
  std::shared_ptr<TUltimaLinea> ultima_ = std::make_shared<TUltimaLinea>();
};

TComandosVentana::TComandosVentana(TVistaComandos& ventana)
    : v_(ventana),
      progreso_(std::make_unique<TSalidaProgreso>(ventana)),
      salida_(progreso_.get()),
      estado_(TDBrosxCon::CrearDesdeEntorno()) {
  // What the buffer throws (a cancellation) reaches the command instead of only marking the
  // stream bad.
  salida_.exceptions(std::ios::badbit);
}

TComandosVentana::~TComandosVentana() = default;

void TComandosVentana::LeerTextos() {
  // A command starts: a cancellation asked for earlier work does not stop it.
  if (!v_.Ocupado()) {
    salida_.clear();
    progreso_->Empezar(std::nullopt);
  }
  TTextosVentana& t = estado_.textos;
  for (const TCampoTexto& c : kCamposLeidos) t.*c.campo = v_.Texto(c.control);
  t.cbCambiarTodosLosRo = v_.Texto("cbCambiarTodosLosRo") == "1";
  // Dates in the one form the commands read whatever the user's settings.
  t.FechaDesde = v_.Texto("FechaDesde");
  t.FechaHasta = v_.Texto("FechaHasta");
}

void TComandosVentana::Aplicar(const TResultadoComando& r) {
  for (const auto& [control, texto] : r.textos) v_.FijarTexto(control, texto);
  if (r.dibujar_mapas) {
    VelocidadesMT_To_PB(v_.Superficie(TSuperficie::MapaOriginal));
    VelocidadesMT_To_PB(v_.Superficie(TSuperficie::MapaSimple));
  }
  for (const std::string& m : r.mensajes) {
    if (v_.Dialogos().mensaje) v_.Dialogos().mensaje(m);
  }
  if (r.informe) OfrecerInforme(*r.informe);
}

void TComandosVentana::OfrecerInforme(const std::string& archivo) {
  if (!v_.Dialogos().confirmar ||
      !v_.Dialogos().confirmar("Informe", "Informe escrito en " + archivo + "\n¿Desea abrirlo?")) {
    return;
  }
  // The user asked for the page: a desktop that cannot show it says so.
  if (!v_.Dialogos().abrir || !v_.Dialogos().abrir(archivo)) {
    if (v_.Dialogos().error) {
      v_.Dialogos().error("No se pudo abrir el informe en el navegador: " + archivo);
    }
  }
}

void TComandosVentana::Orden(TResultadoComando (*orden)(TEstadoAplicacion&)) {
  LeerTextos();
  Aplicar(orden(estado_));
}

void TComandosVentana::EnSegundoPlano(
    const std::string& titulo,
    std::function<TResultadoComando(TEstadoAplicacion&, std::ostream&)> orden,
    std::optional<TFechaHora> dias_extra, std::function<void()> despues) {
  LeerTextos();
  std::optional<TAvance> avance;
  if (dias_extra) {
    // The dates were checked by the command's own reading only when it runs: a bad one leaves
    // the work without a percentage, and the command reports it.
    try {
      avance.emplace(LeerFecha(estado_.textos.FechaDesde),
                     LeerFecha(estado_.textos.FechaHasta) + *dias_extra);
    } catch (const Excepcion&) {
      avance.reset();
    }
  }
  // The stream belongs to the work under way, if any, until it ends.
  if (v_.Ocupado()) return;
  progreso_->Empezar(std::move(avance));
  // The window's inputs stay disabled until the result is applied, so nothing else touches the
  // state meanwhile.
  (void)v_.EnSegundoPlano(titulo,
                          [this, orden = std::move(orden),
                           despues = std::move(despues)]() -> TVistaComandos::TAlTerminar {
                            auto r = std::make_shared<TResultadoComando>(orden(estado_, salida_));
                            return [this, r, despues] {
                              Aplicar(*r);
                              if (despues) despues();
                            };
                          });
}

void TComandosVentana::Cancelar() { progreso_->Cancelar(); }

TReceptorRestricciones TComandosVentana::ReceptorConAvance() {
  TReceptorRestricciones r;
  r.avance = [p = progreso_.get()](TFechaHora t) { p->Instante(t); };
  return r;
}

void TComandosVentana::TrabajoTerminado() {
  salida_.clear();
  progreso_->Empezar(std::nullopt);
}

void TComandosVentana::CargarDemo() {
  estado_.FijarModeloTeorico(CrearParqueDemo());
  TResultadoComando r;
  MostrarParametrosModelo(estado_, r);
  Aplicar(r);
}

void TComandosVentana::btBajarParqueClick() {
  // The edits then show the model downloaded: the next command reads them into it, and would
  // otherwise write the previous texts over the farm's own parameters.
  EnSegundoPlano("Descargando el parque", [](TEstadoAplicacion& e, std::ostream& s) {
    TResultadoComando r = ::btBajarParqueClick(e, s);
    MostrarParametrosModelo(e, r);
    return r;
  });
}
void TComandosVentana::btCalcularClick() {
  // Without a model, a calibrator picked now gives one.
  if (!estado_.ModeloTeorico()) {
    if (const auto archivo =
            v_.ElegirArchivo(TDialogo::AbrirCalibrador, kFiltroCalibrador, CarpetaDialogos());
        archivo) {
      LeerTextos();
      Aplicar(::CargarCalibrador(estado_, *archivo));
    }
  }
  // The window catches up with pending input and shows the map blank while the model works.
  QCoreApplication::processEvents();
  if (estado_.ModeloTeorico()) v_.Superficie(TSuperficie::MapaOriginal).Rellenar(Qt::white);
  Orden(::btCalcularClick);
}
void TComandosVentana::CalcularvientoClick() { Orden(::CalcularvientoClick); }
void TComandosVentana::btCambiar_roClick() { Orden(::btCambiar_roClick); }
void TComandosVentana::btUpdateMTinDBClick() { Orden(::btUpdateMTinDBClick); }

void TComandosVentana::btCargarCalibradorClick() {
  const TArchivoElegido archivo =
      v_.ElegirArchivo(TDialogo::AbrirCalibrador, kFiltroCalibrador, CarpetaDialogos());
  if (!archivo) return;
  EnSegundoPlano("Cargando el calibrador", [archivo](TEstadoAplicacion& e, std::ostream& /*s*/) {
    return ::btCargarCalibradorClick(e, archivo);
  });
}
void TComandosVentana::btGuardarCalibradorClick() {
  // Without a calibrator there is nothing to save: no dialog either.
  if (!estado_.Calibrador()) return;
  LeerTextos();
  Aplicar(::btGuardarCalibradorClick(
      estado_,
      v_.ElegirArchivo(TDialogo::GuardarCalibrador, kFiltroCalibrador, CarpetaDialogos())));
}
void TComandosVentana::btCalibrarParqueClick() {
  EnSegundoPlano("Calibrando el parque", [](TEstadoAplicacion& e, std::ostream& s) {
    return ::btCalibrarParqueClick(e, &s);
  });
}
void TComandosVentana::btLoadFromArchi_ModeloMTySeriesClick() {
  EnSegundoPlano("Construyendo el calibrador", [](TEstadoAplicacion& e, std::ostream& s) {
    return ::btLoadFromArchi_ModeloMTySeriesClick(e, s);
  });
}
void TComandosVentana::CalibrarSimpleEthaMeteoClick() {
  EnSegundoPlano("Calibración simple de EthaMeteo", [](TEstadoAplicacion& e, std::ostream& s) {
    return ::CalibrarSimpleEthaMeteoClick(e, s);
  });
}
void TComandosVentana::btCalcularMCClick() {
  EnSegundoPlano("Calculando el modelo combinado",
                 [](TEstadoAplicacion& e, std::ostream& s) { return ::btCalcularMCClick(e, s); });
}
void TComandosVentana::btCargarMCClick() {
  const TArchivoElegido archivo =
      v_.ElegirArchivo(TDialogo::AbrirCalibrador, kFiltroModeloCombinado, CarpetaDialogos());
  if (!archivo) return;
  EnSegundoPlano("Cargando el modelo combinado",
                 [archivo](TEstadoAplicacion& e, std::ostream& /*s*/) {
                   return ::btCargarMCClick(e, archivo);
                 });
}
void TComandosVentana::Button1Click() {
  LeerTextos();
  TCurvasPotencia c = ::Button1Click(estado_);
  if (huecos_en_curvas) CurvasLegibles(c);
  Aplicar(c.resultado);
  TPaintBox& pb = v_.Superficie(TSuperficie::Curvas);
  // The chart keeps the renderer's own pixel sizes: it is drawn at the box's size in screen
  // pixels.
  const QSize t = pb.Tamano();
  const std::unique_ptr<TLienzo> lienzo = TLienzo::Crear(t.width(), t.height());
  c.grafico->Dibujar(*lienzo, t.width(), t.height());
  pb.MostrarImagen(ImagenDeLienzo(*lienzo));
}

void TComandosVentana::CargarLosDeLaCentral(bool combinado) {
  if (estado_.ModeloDelCalibrador() && (!combinado || estado_.ModeloCombinado())) return;
  std::int32_t central = 0;
  if (estado_.ModeloDelCalibrador()) {
    central = estado_.ModeloDelCalibrador()->nid_central;
  } else if (!TextoAEnteroOk(estado_.textos.eNidCentral, central) || central <= 0) {
    // No central to look in: the command's own refusal follows.
    return;
  }
  try {
    // The combined model is looked for first: it is the one that computes.
    const std::string pmc = ArchivoPrevio(central, ".pmc", "combinado");
    if (combinado) {
      Aplicar(CargarModeloCombinado(estado_, pmc));
      return;
    }
    const std::string clp = ArchivoPrevio(central, "_calibrador.clp", "calibrador");
    estado_.archivo_calibrador = clp;
    Aplicar(CargarCalibrador(estado_, clp));
  } catch (const Excepcion& e) {
    throw Excepcion(std::string(e.what()) +
                    "\nEn la ventana: «Crear archivo .clp con MT y archivo .sas» y luego «Calcular "
                    "MC», en la página de base de datos (menú Ver).");
  }
}

std::string TComandosVentana::CarpetaDialogos() const {
  std::int32_t central = 0;
  if (estado_.ModeloDelCalibrador()) {
    central = estado_.ModeloDelCalibrador()->nid_central;
  } else if (estado_.ModeloTeorico()) {
    central = estado_.ModeloTeorico()->nid_central;
  } else if (!TextoAEnteroOk(v_.Texto("eNidCentral"), central)) {
    central = 0;
  }
  return CarpetaDialogosDe(central);
}

std::string CarpetaDialogosDe(std::int32_t central) {
  const std::string carpeta = CarpetaRaiz() + "/c" + IntATexto(central);
  std::error_code ec;
  if (central > 0 && std::filesystem::is_directory(carpeta, ec)) return carpeta;
  return CarpetaRaiz();
}

// The series dialog opens in the calibrator's central folder; without a calibrator the command
// refuses before any dialog.
TArchivoElegido TComandosVentana::ElegirSeries() {
  if (!estado_.ModeloDelCalibrador()) return std::nullopt;
  return v_.ElegirArchivo(TDialogo::AbrirSeries, kFiltroSeries,
                          CarpetaCentral(estado_.ModeloDelCalibrador()->nid_central));
}
void TComandosVentana::btProcesarSeriesConMCClick() {
  LeerTextos();
  CargarLosDeLaCentral(true);
  // The refusals come before any dialog; cancelling the dialog keeps the central's own series.
  if (!estado_.ModeloDelCalibrador() || !estado_.ModeloCombinado()) {
    (void)::btProcesarSeriesConMCClick(estado_, std::nullopt, salida_);
  }
  ExigirFechasEnOrden(estado_.textos);
  const TArchivoElegido series = ElegirSeries();
  EnSegundoPlano(
      "Procesando las series con el modelo combinado",
      [series, receptor = ReceptorConAvance()](TEstadoAplicacion& e, std::ostream& s) {
        (void)::btProcesarSeriesConMCClick(e, series, s, &receptor);
        return TResultadoComando{};
      },
      0);
}
void TComandosVentana::btProcesarRestriccionesClick() {
  LeerTextos();
  CargarLosDeLaCentral(false);
  if (!estado_.ModeloDelCalibrador()) {
    (void)::btProcesarRestriccionesClick(estado_, std::nullopt, salida_);
  }
  ExigirFechasEnOrden(estado_.textos);
  const TArchivoElegido series = ElegirSeries();
  if (!series) return;
  // The result panel offers the report: no question about it as well.
  const std::int32_t central = estado_.ModeloDelCalibrador()->nid_central;
  auto informe = std::make_shared<std::string>();
  // The last day is included whole.
  EnSegundoPlano(
      "Procesando las restricciones operativas",
      [series, informe, receptor = ReceptorConAvance()](TEstadoAplicacion& e, std::ostream& s) {
        TResultadoComando r = RestriccionesConEstimacion(e, series, s, &receptor);
        if (r.informe) *informe = *r.informe;
        r.informe.reset();
        return r;
      },
      1, [this, central, informe] { v_.MostrarResultadoRestricciones(central, *informe); });
}
void TComandosVentana::CrearSupercentralClick() {
  EnSegundoPlano("Creando la supercentral", [](TEstadoAplicacion& e, std::ostream& s) {
    return ::CrearSupercentralClick(e, s);
  });
}
void TComandosVentana::BorrarSupercentralClick() {
  LeerTextos();
  Aplicar(::BorrarSupercentralClick(estado_, v_.Dialogos().confirmar));
}

void TComandosVentana::VelocidadesMT_To_PB(TPaintBox& pb) {
  // Without a current model there is nothing to draw: stop quietly.
  if (!estado_.ModeloTeorico()) return;
  // At the screen's pixel density: one canvas pixel per device pixel.
  TOpcionesMapa o = opciones_mapa;
  o.escala_px = pb.EscalaPx();
  const QSize t = pb.TamanoImagen();
  const std::unique_ptr<TLienzo> lienzo = TLienzo::Crear(t.width(), t.height());
  DibujarMapa(estado_.ModeloTeorico().get(), *lienzo, o);
  QImage imagen = ImagenDeLienzo(*lienzo);
  imagen.setDevicePixelRatio(o.escala_px);
  pb.MostrarImagen(imagen);
}

void TComandosVentana::AjustarVistaA(const TPaintBox& pb) {
  const auto& m = estado_.ModeloTeorico();
  if (!m || m->VistaVacia() || pb.Imagen().isNull()) return;
  // The two maps may differ in size: the read-outs follow the one under the mouse.
  TOpcionesMapa o = opciones_mapa;
  o.escala_px = pb.EscalaPx();
  m->AjustarVista(0, AltoBarraColores(o), pb.Imagen().width(), pb.Imagen().height());
}

std::optional<TLecturaRaton> TComandosVentana::LecturaRaton(int x, int y) {
  const TResultadoComando r = pb_Parque_originalMouseMove(estado_, x, y);
  const std::string* coordenadas = r.Texto("eCoordenadasXY");
  if (coordenadas == nullptr) return std::nullopt;
  TLecturaRaton l{*coordenadas, std::nullopt, {}};
  if (const std::string* molino = r.Texto("eMolino"); molino != nullptr) l.molino = *molino;
  // The same place, rounded, with its units.
  const TParque_ModeloTeorico& m = *estado_.ModeloTeorico();
  NReal mx = 0, my = 0;
  m.PixelAMundo(x, y, mx, my);
  l.resumen = "x: " + RealAFijo(mx, 0, 0) + " m, y: " + RealAFijo(my, 0, 0) + " m";
  if (const TMolino* molino = m.MolinoCercano(x, y); molino != nullptr) {
    std::size_t numero = 1;
    while (numero <= m.molinos.size() && m.molinos[numero - 1].get() != molino) ++numero;
    l.resumen += "\nMolino " + IntATexto(static_cast<std::int64_t>(numero)) + ": " +
                 RealAFijo(VelocidadDePV3(molino->pv3_medio, DensidadEstandar), 0, 1) + " m/s, " +
                 RealAFijo(molino->potencia, 0, 2) + " MW";
  }
  return l;
}

std::optional<TSeleccionMolino> TComandosVentana::SeleccionarMolino(int x, int y) {
  const TResultadoComando r = pb_Parque_originalMouseDown(estado_, x, y);
  const std::string* etha = r.Texto("eEthaMolino");
  if (etha == nullptr) return std::nullopt;
  TSeleccionMolino s{*etha};
  if (r.copiar_region) {
    s.x1 = r.copiar_region->x1;
    s.y1 = r.copiar_region->y1;
    s.x2 = r.copiar_region->x2;
    s.y2 = r.copiar_region->y2;
  } else {
    s.x2 = s.x1 - 1;  // nothing to copy
  }
  return s;
}

void TComandosVentana::FormClose() { estado_.Cerrar(); }
