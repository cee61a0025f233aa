#include "ucomandos_modeloteorico.h"

#include <ostream>

#include "carpetas.h"
#include "errores.h"
#include "numtext.h"
#include "ucalibrador.h"
#include "ucamposventana.h"
#include "umapaparque.h"
#include "uparques_modelocombinado.h"
#include "uparques_modeloempirico.h"
#include "utokens.h"

namespace {

const char* const kSinModelo = "No hay un modelo teórico cargado.";
const char* const kSinCalibrador = "No hay un calibrador cargado.";
const char* const kSinDireccion =
    "El modelo teórico no está preparado para una dirección: simule primero.";

TParque_ModeloTeorico& ModeloActual(TEstadoAplicacion& estado) {
  if (!estado.ModeloTeorico()) throw Excepcion(kSinModelo);
  return *estado.ModeloTeorico();
}

}  // namespace

const std::string* TResultadoComando::Texto(std::string_view control) const {
  for (auto it = textos.rbegin(); it != textos.rend(); ++it) {
    if (it->first == control) return &it->second;
  }
  return nullptr;
}

std::string MensajePotenciaAutorizada(NReal potencia_autorizada_mw) {
  return "La central tiene una potencia autorizada de " + RealAGeneral(potencia_autorizada_mw) +
         " MW." + "\n" + "Ingrese nuevamente el valor de potencia.";
}

TParametrosModelo ParametrosDe(const TParque_ModeloTeorico& modelo) {
  return {modelo.alfa_terreno,    modelo.gamma_atmosfera,        modelo.fpv3pe,
          modelo.factor_perdidas, modelo.potencia_autorizada_mw, modelo.meteo_etha};
}

NReal ComoEnLaVentana(NReal x) { return StrToReal(RealAGeneral(x)); }

TParametrosModelo ParametrosComoEnLaVentana(const TParque_ModeloTeorico& modelo) {
  TParametrosModelo p = ParametrosDe(modelo);
  for (NReal* x : {&p.alfa_terreno, &p.gamma_atmosfera, &p.fpv3pe, &p.factor_perdidas,
                   &p.potencia_autorizada_mw}) {
    *x = ComoEnLaVentana(*x);
  }
  p.meteo_etha = TVectR(modelo.meteo_etha.a_texto());
  return p;
}

void AplicarParametros(TEstadoAplicacion& estado, const TParametrosModelo& p) {
  TParque_ModeloTeorico& m = ModeloActual(estado);
  const TVectR& etha = p.meteo_etha;
  // Refused here, before anything changes, rather than by the first simulation of a model that
  // may already have been saved.
  if (etha.n() < 1) throw Excepcion("Parque " + m.nombre + ": meteo_etha sin coeficientes");
  m.alfa_terreno = p.alfa_terreno;
  m.gamma_atmosfera = p.gamma_atmosfera;
  m.fpv3pe = p.fpv3pe;
  m.factor_perdidas = p.factor_perdidas;
  m.potencia_autorizada_mw = p.potencia_autorizada_mw;
  if (etha.n() == m.meteo_etha.n()) {
    for (int i = 1; i <= etha.n(); ++i) m.meteo_etha.poner(i, etha.elemento(i));
  } else {
    m.meteo_etha = etha;
    // The calibrators working on this model tune the coefficients it has now.
    if (estado.Calibrador() && estado.ModeloDelCalibrador().get() == &m) {
      estado.Calibrador()->ReconstruirParametros();
    }
    if (estado.ModeloCombinado() && estado.ModeloDelCombinado().get() == &m &&
        static_cast<TCalibradorParque*>(estado.ModeloCombinado().get()) !=
            estado.Calibrador().get()) {
      estado.ModeloCombinado()->ReconstruirParametros();
    }
  }
}

void LeerParametrosModelo(TEstadoAplicacion& estado) {
  (void)ModeloActual(estado);
  const TTextosVentana& t = estado.textos;
  TParametrosModelo p;
  p.alfa_terreno = LeerCampoReal(t, &TTextosVentana::eAlfaTerreno);
  p.gamma_atmosfera = LeerCampoReal(t, &TTextosVentana::eGamma_Atmosfera);
  p.fpv3pe = LeerCampoReal(t, &TTextosVentana::efpv3pe);
  p.factor_perdidas = LeerCampoReal(t, &TTextosVentana::eFactorPerdidasParque);
  p.potencia_autorizada_mw = LeerCampoReal(t, &TTextosVentana::eLimiteDePotencia);
  p.meteo_etha = LeerCampoVector(t, &TTextosVentana::eEthaMeteo);
  AplicarParametros(estado, p);
}

void Escribir(TResultadoComando& r, TEstadoAplicacion& estado, std::string TTextosVentana::*campo,
              const char* control, std::string texto) {
  estado.textos.*campo = texto;
  r.textos.emplace_back(control, std::move(texto));
}

void MostrarParametrosModelo(TEstadoAplicacion& estado, TResultadoComando& r) {
  const TParque_ModeloTeorico& m = ModeloActual(estado);
  Escribir(r, estado, &TTextosVentana::eGamma_Atmosfera, "eGamma_Atmosfera",
           RealAGeneral(m.gamma_atmosfera));
  Escribir(r, estado, &TTextosVentana::eAlfaTerreno, "eAlfaTerreno", RealAGeneral(m.alfa_terreno));
  Escribir(r, estado, &TTextosVentana::efpv3pe, "efpv3pe", RealAGeneral(m.fpv3pe));
  Escribir(r, estado, &TTextosVentana::eFactorPerdidasParque, "eFactorPerdidasParque",
           RealAGeneral(m.factor_perdidas));
  Escribir(r, estado, &TTextosVentana::eLimiteDePotencia, "eLimiteDePotencia",
           RealAGeneral(m.potencia_autorizada_mw));
  Escribir(r, estado, &TTextosVentana::eEthaMeteo, "eEthaMeteo", m.meteo_etha.a_texto());
}

TSimulacion Simular(TEstadoAplicacion& estado, const TVientoEstacion& viento) {
  TParque_ModeloTeorico& m = ModeloActual(estado);
  m.AjustarVista(0, kAltoBarraColores, kAnchoMapa, kAltoMapa);
  const NReal s = PV3(viento.velocidad, DensidadEstandar);
  // The map draws the whole grid of this computation; the model's later computations (a
  // calibration, the combined model) go back to the rolling rows and free it.
  m.PrepararDireccion(viento.direccion, false, TModoGrilla::Completa);
  // The calibrator's model sets the limit when there is one.
  const NReal limite = estado.ModeloDelCalibrador()
                           ? estado.ModeloDelCalibrador()->potencia_autorizada_mw
                           : m.potencia_autorizada_mw;
  bool convergido = false;
  NReal pv3_meteo_simulado = 0;
  // A calm station leaves it untouched: the free wind shows 0.
  NReal f = 0;
  TSimulacion r;
  r.potencia_mw =
      m.SimularDesdeAnemometro(limite, s, DensidadEstandar, convergido, pv3_meteo_simulado, f);
  r.viento_libre = VelocidadDePV3(f, DensidadEstandar);
  r.velocidad_reproducida = VelocidadDePV3(m.PV3EnPunto(0, 0) * m.etha_meteo_dir, DensidadEstandar);
  if (const auto& empirico = estado.ModeloEmpirico(); empirico) {
    NReal peso = 0;
    r.potencia_empirica_mw = empirico->PotenciaBinada(DensidadEstandar, s, viento.direccion, peso);
    r.peso_empirico = peso;
  }
  return r;
}

TResultadoComando btCalcularClick(TEstadoAplicacion& estado) {
  TResultadoComando r;
  // 1. loading a calibrator when there is no model is the window's, before it calls here.
  (void)ModeloActual(estado);
  // 2. the station wind, then the parameters, each text read before anything changes.
  TVientoEstacion viento;
  viento.velocidad = LeerCampoReal(estado.textos, &TTextosVentana::eVAnemoEntrada);
  viento.direccion = LeerCampoReal(estado.textos, &TTextosVentana::eDir);
  LeerParametrosModelo(estado);
  // 3. the farm for that wind, with the empirical model beside it when there is one.
  const TSimulacion s = Simular(estado, viento);
  // 4. the results into their edits; without a calibrator the empirical ones stay as they were.
  Escribir(r, estado, &TTextosVentana::VientoLibre, "VientoLibre", RealAGeneral(s.viento_libre));
  Escribir(r, estado, &TTextosVentana::ePE_MW_ModeloTeorico, "ePE_MW_ModeloTeorico",
           RealAGeneral(s.potencia_mw));
  Escribir(r, estado, &TTextosVentana::eVAnemoResultante, "eVAnemoResultante",
           RealAGeneral(s.velocidad_reproducida));
  if (s.potencia_empirica_mw) {
    Escribir(r, estado, &TTextosVentana::ePE_MW_Representantes, "ePE_MW_Representantes",
             RealAGeneral(*s.potencia_empirica_mw));
    Escribir(r, estado, &TTextosVentana::eME_Peso, "eME_Peso", RealAGeneral(*s.peso_empirico));
  }
  // 5. the maps show the field this computation left.
  r.dibujar_mapas = true;
  return r;
}

TResultadoComando btBajarParqueClick(TEstadoAplicacion& estado, std::ostream& salida) {
  // 2. read first: a mistyped number keeps the current model.
  BajarParque(estado, LeerCampoEntero(estado.textos, &TTextosVentana::eNidCentral), salida);
  return {};
}

void BajarParque(TEstadoAplicacion& estado, std::int32_t central, std::ostream& salida) {
  // 1. the previous model goes, before anything is asked of the database.
  estado.LiberarModeloTeorico();
  estado.central = central;
  // 3. the user is told to wait: connecting to the database can take a while.
  salida << "... espere por favor ... conectando a la DB\n" << std::flush;
  // 4. the farm's record, then its model built from the database.
  TDBrosxCon& conexion = estado.Conexion();
  const std::unique_ptr<TResultadoQuery> c =
      conexion.QueryOrThrow("SELECT * FROM centrales WHERE nid = " + IntATexto(central));
  if (c->nRows <= 0) throw Excepcion("No existe la central: " + IntATexto(central));
  (void)ClaveDelRegistro(*c, "centrales", "nid", central);
  estado.FijarModeloTeorico(TParque_ModeloTeorico::CrearDesdeDB(conexion, *c));
  // 5. the central's folder is made only once there is a model to write in it.
  const std::string archivo = ArchivoModeloTeorico(central);
  estado.ModeloTeorico()->GuardarEnArchivo(archivo);
  // 6. where the model was written.
  salida << "... el Parque fue guardado en disco: " << archivo << '\n' << std::flush;
}

TResultadoComando btUpdateMTinDBClick(TEstadoAplicacion& estado) {
  TResultadoComando r;
  if (!estado.ModeloDelCalibrador()) throw Excepcion(kSinCalibrador);
  estado.ModeloDelCalibrador()->ActualizarEnDB(estado.Conexion());
  return r;
}

std::optional<NReal> VientoParaPotencia(TEstadoAplicacion& estado, NReal potencia_mw) {
  TParque_ModeloTeorico& m = ModeloActual(estado);
  if (!m.DireccionPreparada()) throw Excepcion(kSinDireccion);
  const NReal V = m.VientoParaPotencia(potencia_mw);
  if (V < 0) return std::nullopt;
  return V;
}

TResultadoComando CalcularvientoClick(TEstadoAplicacion& estado) {
  TResultadoComando r;
  TParque_ModeloTeorico& m = ModeloActual(estado);
  if (!m.DireccionPreparada()) throw Excepcion(kSinDireccion);
  // 1. the power asked for.
  const NReal objetivo = LeerCampoReal(estado.textos, &TTextosVentana::vientoparapot);
  // 2.-3. the wind that gives it, or why no wind can.
  if (const auto V = VientoParaPotencia(estado, objetivo); V) {
    Escribir(r, estado, &TTextosVentana::VientoDeLaPotMW, "VientoDeLaPotMW", RealAGeneral(*V));
  } else {
    r.mensajes.push_back(MensajePotenciaAutorizada(m.potencia_autorizada_mw));
  }
  return r;
}

void CambiarEthaMolino(TEstadoAplicacion& estado, NReal etha, bool todos) {
  if (todos) {
    for (auto& molino : ModeloActual(estado).molinos) molino->etha = etha;
  } else if (TMolino* molino = estado.MolinoSeleccionado(); molino != nullptr) {
    molino->etha = etha;
  }
}

TResultadoComando btCambiar_roClick(TEstadoAplicacion& estado) {
  TResultadoComando r;
  // 1. the efficiency typed in.
  const NReal e = LeerCampoReal(estado.textos, &TTextosVentana::eEthaMolino);
  // 2. into every turbine, or only the selected one.
  CambiarEthaMolino(estado, e, estado.textos.cbCambiarTodosLosRo);
  return r;
}

TResultadoComando pb_Parque_originalMouseMove(TEstadoAplicacion& estado, std::int32_t px,
                                              std::int32_t py) {
  TResultadoComando r;
  const auto& m = estado.ModeloTeorico();
  if (!m || m->VistaVacia()) return r;
  NReal x = 0;
  NReal y = 0;
  m->PixelAMundo(px, py, x, y);
  Escribir(r, estado, &TTextosVentana::eCoordenadasXY, "eCoordenadasXY",
           "x: " + RealAGeneral(x) + ", y: " + RealAGeneral(y));
  if (const TMolino* molino = m->MolinoCercano(px, py); molino != nullptr) {
    Escribir(r, estado, &TTextosVentana::eMolino, "eMolino",
             "v: " + RealAFijoPrecision(VelocidadDePV3(molino->pv3_medio, DensidadEstandar), 6, 1) +
                 ", P:" + RealAFijoPrecision(molino->potencia, 6, 1));
  }
  return r;
}

TResultadoComando pb_Parque_originalMouseDown(TEstadoAplicacion& estado, std::int32_t px,
                                              std::int32_t py) {
  TResultadoComando r;
  const auto& m = estado.ModeloTeorico();
  if (!m) return r;
  TMolino* molino = m->MolinoCercano(px, py);
  estado.SeleccionarMolino(molino);
  if (molino == nullptr) return r;
  // 1. the selected turbine's efficiency into its edit.
  Escribir(r, estado, &TTextosVentana::eEthaMolino, "eEthaMolino", RealAGeneral(molino->etha));
  // 2. the stretch of map around the turbine, from one diameter west of it to fifteen east and six
  // north and south.
  const NReal D = molino->curva->diametro;
  const TPosicion& p = molino->posicion;
  TRectanguloPx region;
  m->MundoAPixel(p.dx - D, p.dy + 6 * D, region.x1, region.y1);
  m->MundoAPixel(p.dx + 15 * D, p.dy - 6 * D, region.x2, region.y2);
  // 3. a rotor without size has nothing around it to copy.
  if (region.x2 > region.x1 && region.y2 > region.y1) r.copiar_region = region;
  return r;
}
