#include "ucomandos_restricciones.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "carpetas.h"
#include "errores.h"
#include "numtext.h"
#include "ucalibrador.h"
#include "ucamposventana.h"
#include "uparques_modelocombinado.h"
#include "urosx.h"
#include "utokens.h"

namespace {

const char* const kSinCalibrador = "No hay un calibrador cargado.";
const char* const kSinModeloCombinado = "No hay un modelo combinado cargado.";

// The central of the current calibrator: its folder and files are the commands' defaults.
std::int32_t CentralDelCalibrador(TEstadoAplicacion& estado) {
  if (!estado.Calibrador() || !estado.ModeloDelCalibrador()) throw Excepcion(kSinCalibrador);
  return estado.ModeloDelCalibrador()->nid_central;
}

// The tables of one run are written into a folder of their own inside the central's and moved in
// only once the whole run has ended: a run that fails or is stopped half way leaves the previous
// run's tables as they were, never a mix of both. Each table is itself written whole or not at
// all, and each move is a rename within one file system.
class TCarpetaProvisional {
 public:
  explicit TCarpetaProvisional(const std::string& destino) : destino_(destino) {
    BorrarAbandonadas();
    static std::atomic<std::int64_t> contador{0};
    ruta_ = destino_ / (std::string(kPrefijo) + IntATexto(::getpid()) + "_" +
                        IntATexto(contador.fetch_add(1)));
    std::error_code ec;
    std::filesystem::remove_all(ruta_, ec);
    if (!std::filesystem::create_directory(ruta_, ec)) {
      throw ExcepcionES("No se puede crear la carpeta provisional " + ruta_.string() +
                        (ec ? ": " + ec.message() : std::string()));
    }
  }
  ~TCarpetaProvisional() {
    std::error_code ec;
    std::filesystem::remove_all(ruta_, ec);
  }
  TCarpetaProvisional(const TCarpetaProvisional&) = delete;
  TCarpetaProvisional& operator=(const TCarpetaProvisional&) = delete;

  [[nodiscard]] std::string Ruta() const { return ruta_.string(); }
  // Where a table written into this folder ends up.
  [[nodiscard]] std::string Final(const std::string& tabla) const {
    return (destino_ / std::filesystem::path(tabla).filename()).string();
  }

  // Moves every table into the destination, replacing the previous ones of the same name.
  void Confirmar() {
    for (const auto& e : std::filesystem::directory_iterator(ruta_)) {
      std::error_code ec;
      std::filesystem::rename(e.path(), destino_ / e.path().filename(), ec);
      if (ec) {
        throw ExcepcionES("No se puede mover " + e.path().string() + " a " + destino_.string() +
                          ": " + ec.message());
      }
    }
  }

 private:
  static constexpr const char* kPrefijo = ".en_curso_";

  // The folders of runs whose process is gone (killed half way) go, so they do not pile up.
  void BorrarAbandonadas() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(destino_, ec)) {
      const std::string nombre = e.path().filename().string();
      if (!nombre.starts_with(kPrefijo)) continue;
      const std::string resto = nombre.substr(std::string_view(kPrefijo).size());
      std::int32_t pid = 0;
      if (TextoAEnteroOk(resto.substr(0, resto.find('_')), pid) && pid > 0 && pid != ::getpid() &&
          ::kill(pid, 0) != 0 && errno == ESRCH) {
        std::error_code ec_borrar;
        std::filesystem::remove_all(e.path(), ec_borrar);
      }
    }
  }

  std::filesystem::path destino_;
  std::filesystem::path ruta_;
};

// A series file that is not there is reported before the database is asked anything, so the
// message names the file and not the gateway; in the words the series reader would use.
void SeriesPresentes(const std::string& archivo) {
  std::error_code e;
  if (!std::filesystem::is_regular_file(archivo, e)) {
    throw ExcepcionES("No puedo abrir el archivo: " + archivo);
  }
}

}  // namespace

void ExigirPeriodoEnOrden(const TPeriodoDias& p) {
  if (p.AlReves()) {
    throw Excepcion("La fecha «Hasta» (" + p.hasta.texto + ") es anterior a la fecha «Desde» (" +
                    p.desde.texto + ").");
  }
}

void ExigirFechasEnOrden(const TTextosVentana& t) {
  ExigirPeriodoEnOrden(LeerPeriodoDias(t.FechaDesde, t.FechaHasta));
}

TPeriodoDias PeriodoDeLaVentana(const TTextosVentana& t) {
  return {LeerCampoFecha(t, &TTextosVentana::FechaDesde),
          LeerCampoFecha(t, &TTextosVentana::FechaHasta)};
}

TFechaHora FinRestricciones(const TPeriodoDias& p) { return p.hasta.dia + 1; }

NReal btProcesarSeriesConMCClick(TEstadoAplicacion& estado, const TArchivoElegido& archivo_series,
                                 std::ostream& salida, const TReceptorRestricciones* receptor) {
  return ProcesarSeriesConMC(estado, PeriodoDeLaVentana(estado.textos), archivo_series, salida,
                             receptor);
}

NReal ProcesarSeriesConMC(TEstadoAplicacion& estado, const TPeriodoDias& periodo,
                          const TArchivoElegido& archivo_series, std::ostream& salida,
                          const TReceptorRestricciones* receptor) {
  // 1., 2. the calibrator's farm, whose folder holds the series, and its combined model.
  const std::int32_t c = CentralDelCalibrador(estado);
  if (!estado.ModeloCombinado()) throw Excepcion(kSinModeloCombinado);
  TParque_ModeloCombinado& mc = *estado.ModeloCombinado();
  // The factor is the combined model's farm's and the folder the calibrator's: they must agree.
  MismaCentral(mc, *estado.Calibrador());
  ExigirPeriodoEnOrden(periodo);
  const TFechaHora desde = periodo.desde.dia;
  const TFechaHora hasta = periodo.hasta.dia;
  estado.archivo_series = ArchivoCentral(c, "_series10min.sas");
  // 3. a series file the user chose replaces the farm's own; the one used must exist.
  if (archivo_series) estado.archivo_series = *archivo_series;
  SeriesPresentes(estado.archivo_series);
  // 4. the SMEC/SCADA factor of the combined model's farm.
  const NReal f = estado.FactorSMECDe(mc.modelo_teorico->nid_central);
  // 5. the combined model over the period, its tables written in the farm's folder.
  std::vector<TEntradaEnergia> lista;
  return ProcesarPeriodoMC(mc, estado.archivo_series, CarpetaCentral(c), false, lista, f, desde,
                           hasta, desde, hasta, salida, receptor);
}

std::vector<TResumenPeriodo> btProcesarRestriccionesClick(TEstadoAplicacion& estado,
                                                          const TArchivoElegido& archivo_series,
                                                          std::ostream& salida,
                                                          const TReceptorRestricciones* receptor) {
  // 1., 2. the calibrator's farm, whose own series are the default.
  const std::int32_t c = CentralDelCalibrador(estado);
  estado.archivo_series = ArchivoCentral(c, "_series10min.sas");
  // 3. the combined model's file in the farm's folder, which the run reads.
  const std::string pmc = ArchivoModeloCombinado(c);
  // 4. without a chosen series file there is nothing to process.
  if (!archivo_series) return {};
  return ProcesarRestriccionesConModelo(estado, pmc, c, *archivo_series, salida, receptor);
}

std::vector<TResumenPeriodo> ProcesarRestriccionesConModelo(
    TEstadoAplicacion& estado, const std::string& pmc, std::int32_t central,
    const std::string& archivo_series, std::ostream& salida,
    const TReceptorRestricciones* receptor) {
  return ProcesarRestriccionesConModelo(estado, pmc, central, archivo_series,
                                        PeriodoDeLaVentana(estado.textos), salida, receptor);
}

std::vector<TResumenPeriodo> ProcesarRestriccionesConModelo(
    TEstadoAplicacion& estado, const std::string& pmc, std::int32_t central,
    const std::string& archivo_series, const TPeriodoDias& periodo, std::ostream& salida,
    const TReceptorRestricciones* receptor) {
  ExigirPeriodoEnOrden(periodo);
  const TFechaHora desde = periodo.desde.dia;
  const TFechaHora hasta = FinRestricciones(periodo);
  estado.archivo_series = archivo_series;
  SeriesPresentes(estado.archivo_series);
  TCarpetaProvisional provisional(CarpetaCentral(central));
  // The receiver hears of the tables once they are in place, under their final names: what it
  // writes beside them is not written for a run that stops half way either.
  std::vector<TPasadaRestriccion> pasadas;
  std::optional<std::tuple<std::string, NReal, std::vector<TEntradaEnergia>>> horaria;
  TReceptorRestricciones diferido;
  if (receptor != nullptr) diferido.avance = receptor->avance;
  // Kept for the estimators that follow the run over the same samples.
  estado.potencias_restricciones = {};
  diferido.potencias = [&estado, &pmc](const TSeriesRestricciones& s) {
    TEstadoAplicacion::TPotenciasRestricciones& p = estado.potencias_restricciones;
    p.huella = HuellaPotenciasRestricciones(estado.archivo_series, pmc);
    p.sin_consigna.assign(s.potencias.size() > 0 ? s.potencias.size() - 1 : 0,
                          std::numeric_limits<NReal>::quiet_NaN());
    for (std::size_t i = 1; i < s.potencias.size(); ++i) {
      const TSeriesRestricciones::TPotencias& x = s.potencias[i];
      if (x.calculada && !x.error) p.sin_consigna[i - 1] = x.sin_consigna;
    }
    p.pasos = s.pasos;
  };
  if (receptor != nullptr && receptor->pasada) {
    diferido.pasada = [&pasadas](const TPasadaRestriccion& p) { pasadas.push_back(p); };
  }
  if (receptor != nullptr && receptor->horaria) {
    diferido.horaria = [&horaria](const std::string& archivo, NReal factor,
                                  const std::vector<TEntradaEnergia>& h) {
      horaria.emplace(archivo, factor, h);
    };
  }
  std::vector<TResumenPeriodo> r =
      ProcesarRestricciones(estado.Conexion(), pmc, estado.archivo_series, desde, hasta,
                            provisional.Ruta(), salida, &diferido, estado.factor_smec_dado);
  provisional.Confirmar();
  for (TPasadaRestriccion& p : pasadas) {
    p.archivo_xlt = provisional.Final(p.archivo_xlt);
    receptor->pasada(p);
  }
  if (horaria) {
    receptor->horaria(provisional.Final(std::get<0>(*horaria)), std::get<1>(*horaria),
                      std::get<2>(*horaria));
  }
  return r;
}

std::string HuellaPotenciasRestricciones(const std::string& archivo_series,
                                         const std::string& archivo_pmc) {
  std::string h;
  for (const std::string& a : {archivo_series, archivo_pmc}) {
    std::error_code e1, e2;
    const auto tamano = std::filesystem::file_size(a, e1);
    const auto escrito = std::filesystem::last_write_time(a, e2);
    if (e1 || e2) return {};
    h += a + "\n" + std::to_string(tamano) + "\n" +
         std::to_string(escrito.time_since_epoch().count()) + "\n";
  }
  return h;
}

TResultadoComando CrearSupercentralClick(TEstadoAplicacion& estado, std::ostream& salida,
                                         bool graficos) {
  // 1. everything is read before anything is released.
  const TDAofNInt lista = LeerCampoLista(estado.textos, &TTextosVentana::NIDcentralesAunir);
  const std::int32_t a = LeerCampoEntero(estado.textos, &TTextosVentana::NIDcentralAnemo);
  // Until the calibrator-building command reads the range, the edits give it.
  TRangoAjuste rango{estado.porcentaje_ajuste_inf, estado.porcentaje_ajuste_sup};
  if (!estado.rango_ajuste_leido) {
    rango.inf = LeerCampoEntero(estado.textos, &TTextosVentana::PorcentajeAjusteCurvaSinf);
    rango.sup = LeerCampoEntero(estado.textos, &TTextosVentana::PorcentajeAjusteCurvaSsup);
  }
  CrearSupercentral(estado, lista, a, rango, salida, graficos);
  return {};
}

void CrearSupercentral(TEstadoAplicacion& estado, const std::vector<std::int32_t>& centrales,
                       std::int32_t anemo, TRangoAjuste rango, std::ostream& salida,
                       bool graficos) {
  const std::int32_t a = anemo;
  const std::int32_t inf = rango.inf;
  const std::int32_t sup = rango.sup;
  TDBrosxCon& conexion = estado.Conexion();
  // 2. the calibrator goes with the model: a later failure leaves neither.
  estado.LiberarModeloTeorico();
  estado.LiberarCalibrador();
  // 3. the combined farm's model, from the members' models in the database.
  std::shared_ptr<TParque_ModeloTeorico> modelo =
      TParque_ModeloTeorico::CrearSuperparque(conexion, a, centrales);
  estado.FijarModeloTeorico(modelo);
  const std::int32_t s = modelo->nid_central;
  // 4. saved under the combined farm's identifier.
  modelo->GuardarEnArchivo(ArchivoModeloTeorico(s));
  // 5. a calibrator from the combined farm's ten-minute series, saved and made current with the
  // model.
  std::shared_ptr<TCalibradorParque> c = TCalibradorParque::CrearDesdeSeries(
      modelo, inf, sup, ArchivoCentral(s, "_series10min.sas"), salida, graficos);
  c->FijarSalida(salida);
  c->GuardarEnArchivo(ArchivoCalibrador(s));
  std::shared_ptr<TParque_ModeloEmpirico> empirico;
  if (c->modelo_empirico) {
    empirico = std::shared_ptr<TParque_ModeloEmpirico>(c, c->modelo_empirico.get());
  }
  estado.FijarCalibrador(std::move(c), modelo, std::move(empirico));
  // 6. nothing is shown.
}

TResultadoComando BorrarSupercentralClick(TEstadoAplicacion& estado, const TConfirmar& confirmar) {
  // 1. the combined farm to delete.
  return BorrarSupercentral(
      estado, LeerCampoEntero(estado.textos, &TTextosVentana::NIDsupercentralBorrar), confirmar);
}

TResultadoComando BorrarSupercentral(TEstadoAplicacion& estado, std::int32_t n,
                                     const TConfirmar& confirmar) {
  TResultadoComando r;
  const std::string nid = IntATexto(n);
  // 2. its newest model in the database.
  TDBrosxCon& conexion = estado.Conexion();
  const std::unique_ptr<TResultadoQuery> m = conexion.QueryOrThrow(
      "SELECT * FROM modelo_teorico WHERE central = " + nid + " ORDER BY dt_creacion DESC LIMIT 1");
  // 3. a combined farm without a model does not exist.
  if (m->nRows <= 0) {
    r.mensajes.push_back("La supercentral: " + nid + " no existe");
    return r;
  }
  // 4. the user confirms before the model and its efficiency rows are deleted.
  if (!confirmar ||
      !confirmar("ATENCIÓN!", "¿Está seguro que desea borrar la supercentral: " + nid + " ?")) {
    return r;
  }
  const std::int32_t k = m->FieldByName("nid").AsInteger(0);
  const std::int32_t r1 = conexion.ExecSQL("DELETE FROM modelo_teorico WHERE central = " + nid);
  const std::int32_t r2 = conexion.ExecSQL(
      "DELETE FROM modelo_teorico_etha_molinos WHERE nid_modelo = " + IntATexto(k));
  if (r1 == 0 && r2 == 0) {
    r.mensajes.push_back("La supercentral " + nid + " ha sido borrada");
  } else {
    r.mensajes.push_back("No se pudo borrar la supercentral " + nid + ": " + conexion.LastError());
  }
  // 5. the loaded model and calibrator may be the deleted farm's, so they go too.
  estado.LiberarModeloTeorico();
  estado.LiberarCalibrador();
  return r;
}
