/*
 * Wraps each subcommand of a CLI11 app in a TComandoLinea that records, by option name, the raw
 * text the parser fills in, and the switches apart from it. Grupo, Texto, Real, Entero,
 * EnteroPositivo, Fecha and Interruptor build the command's options in chained calls, each under
 * the group set most recently. TComandoLinea::Ejecutar must run before the action: it checks and
 * converts every option given, and only after it do ValorReal and ValorFecha hold parsed values.
 * TLineaComandos owns the root app with the general options and the list of commands, and Elegido
 * finds the one parsed. The free functions are helpers shared by the command files: loading a
 * calibrator or combined model from --central or a file, reading the period, checking output
 * folders, picking a turbine and building model parameters.
 */
#include "ulineacomandos_comun.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <utility>

#include "carpetas.h"
#include "errores.h"
#include "numtext.h"
#include "ucomandos_calibracion.h"
#include "ucomandos_restricciones.h"
#include "uparques_modeloteorico.h"
#include "urosx.h"
#include "utokens.h"

// Affects only options added after this call; options added earlier keep their group.
TComandoLinea& TComandoLinea::Grupo(std::string titulo) {
  grupo_ = std::move(titulo);
  return *this;
}

TComandoLinea& TComandoLinea::Agregar(const std::string& nombre, const std::string& tipo,
                                      const std::string& ayuda, TTipo t) {
  // CLI11 binds the option to v->texto by reference, so TValor sits behind a unique_ptr to keep
  // that string at a fixed address while valores_ grows.
  auto v = std::make_unique<TValor>();
  v->tipo = t;
  v->opcion = app_.add_option(nombre, v->texto, ayuda)->type_name(tipo)->group(grupo_);
  valores_[nombre] = std::move(v);
  return *this;
}

TComandoLinea& TComandoLinea::Texto(const std::string& nombre, const std::string& tipo,
                                    const std::string& ayuda) {
  return Agregar(nombre, tipo, ayuda, TTipo::Texto);
}
TComandoLinea& TComandoLinea::Real(const std::string& nombre, const std::string& tipo,
                                   const std::string& ayuda) {
  return Agregar(nombre, tipo, ayuda, TTipo::Real);
}
TComandoLinea& TComandoLinea::Entero(const std::string& nombre, const std::string& tipo,
                                     const std::string& ayuda) {
  return Agregar(nombre, tipo, ayuda, TTipo::Entero);
}
TComandoLinea& TComandoLinea::EnteroPositivo(const std::string& nombre, const std::string& tipo,
                                             const std::string& ayuda) {
  return Agregar(nombre, tipo, ayuda, TTipo::EnteroPositivo);
}
TComandoLinea& TComandoLinea::Fecha(const std::string& nombre, const std::string& tipo,
                                    const std::string& ayuda) {
  return Agregar(nombre, tipo, ayuda, TTipo::Fecha);
}

TComandoLinea& TComandoLinea::Interruptor(const std::string& nombre, const std::string& ayuda) {
  // disable_flag_override refuses an explicit value for the switch that differs from its default,
  // so the switch can only be present or absent.
  interruptores_[nombre] = app_.add_flag(nombre, ayuda)->group(grupo_)->disable_flag_override();
  return *this;
}

TComandoLinea& TComandoLinea::Accion(TAccion accion) {
  accion_ = std::move(accion);
  return *this;
}

// False both for an option not given and for a name never registered on this command, so one
// command can safely ask about another command's options.
bool TComandoLinea::Tiene(const std::string& opcion) const {
  const auto v = valores_.find(opcion);
  return v != valores_.end() && v->second->opcion->count() > 0;
}

// Returns the raw text, empty when the option was not given; at() throws std::out_of_range for a
// name never registered.
const std::string& TComandoLinea::Valor(const std::string& opcion) const {
  return valores_.at(opcion)->texto;
}

// For Entero options Ejecutar has already checked the text, so TextoAEntero sees only valid
// numbers here.
std::int32_t TComandoLinea::ValorEntero(const std::string& opcion, std::int32_t def) const {
  return Tiene(opcion) ? TextoAEntero(Valor(opcion)) : def;
}

// The number is the one Ejecutar stored, so it is valid only inside the action; when the option is
// absent, def is returned.
NReal TComandoLinea::ValorReal(const std::string& opcion, NReal def) const {
  return Tiene(opcion) ? valores_.at(opcion)->real : def;
}

// Does not check Tiene, so an absent date gives TValor's default day with empty text; callers
// check the option first.
TFechaDada TComandoLinea::ValorFecha(const std::string& opcion) const {
  const TValor& v = *valores_.at(opcion);
  return {v.fecha, v.texto};
}

bool TComandoLinea::Interruptor(const std::string& opcion) const {
  const auto i = interruptores_.find(opcion);
  return i != interruptores_.end() && i->second->count() > 0;
}

int TComandoLinea::Ejecutar(TContextoLinea& contexto) const {
  for (const auto& [nombre, v] : valores_) {
    // Options not given are skipped, so their texto stays empty and no conversion is tried.
    if (v->opcion->count() == 0) continue;
    bool ok = true;
    std::int32_t n = 0;
    try {
      switch (v->tipo) {
        case TTipo::Texto:
          break;
        case TTipo::Real:
          // Read once here; the command takes the number.
          v->real = StrToReal(v->texto);
          break;
        case TTipo::Entero:
          // n is only for the check; the number is read again later through ValorEntero.
          ok = TextoAEnteroOk(v->texto, n);
          break;
        case TTipo::EnteroPositivo:
          // Refuses 0 and negatives, so "0" and "-3" are both usage errors.
          ok = TextoAEnteroOk(v->texto, n) && n > 0;
          break;
        case TTipo::Fecha:
          // Read once here; the command takes the day.
          v->fecha = LeerFecha(v->texto);
          break;
      }
    } catch (const Excepcion&) {
      ok = false;
    }
    // A usage error makes ModeladoRO print the hint to run --help and exit with code 2.
    if (!ok) throw ExcepcionUso("valor no válido para " + nombre + ": '" + v->texto + "'");
  }
  return accion_(*this, contexto);
}

// The root app's name, "modelado_ro", is the one its help shows.
TLineaComandos::TLineaComandos() : app_("", "modelado_ro") {
  formato_ = PrepararLinea(app_,
                           "Modelado de parques eólicos sin ventana: el modelo teórico, el\n"
                           "calibrador, el modelo combinado y la energía no suministrada.");
  formato_->FijarUso(&app_, "modelado_ro [opciones generales] COMANDO [opciones]");
  app_.footer("'modelado_ro COMANDO --help' muestra las opciones del comando.");
  // These options belong to the root app; fallthrough on each subcommand lets them follow the
  // command name too.
  const std::string g = "Opciones generales (antes o después del comando)";
  app_.add_option("--raiz", generales_.raiz,
                  "carpeta de trabajo (si no, VELTRA_MODELADO_RO o ~/veltra/modelado_ro)")
      ->type_name("CARPETA")
      ->group(g);
  app_.add_option("--basura", generales_.basura,
                  "carpeta de diagnóstico (si no, VELTRA_BASURA o ~/veltra/basura)")
      ->type_name("CARPETA")
      ->group(g);
  app_.add_option("--pasarela", generales_.pasarela,
                  "pasarela SQL (si no, VELTRA_PASARELA o localhost:80)")
      ->type_name("HOST[:PUERTO]")
      ->group(g);
  app_.add_option("--formatos", generales_.formatos,
                  "números y fechas en pantalla y en las tablas: 'iso' (punto decimal, fechas\n"
                  "AAAA-MM-DD; por omisión) o 'regionales' (los de VELTRA_FORMATOS o los del\n"
                  "sistema; VELTRA_FORMATOS, si está, los elige también sin esta opción)")
      ->type_name("iso|regionales")
      ->group(g);
  // Kept as text; ModeladoRO turns it into a count of at least 1, or 0 when absent, meaning every
  // core.
  app_.add_option("--hilos", generales_.hilos,
                  "hilos de cálculo (si no, todos los núcleos); los resultados no dependen de él")
      ->type_name("N")
      ->group(g);
}

TComandoLinea& TLineaComandos::Comando(const std::string& nombre, const std::string& resumen,
                                       const std::string& uso, const std::string& descripcion) {
  CLI::App* sub = app_.add_subcommand(nombre, resumen);
  sub->group("Comandos");
  sub->get_help_ptr()->group("Opciones");
  // The general options may follow the command's name.
  sub->fallthrough();
  // The program's closing hint is for its own help only.
  sub->footer("");
  // Keeps the subcommand from failing on arguments it does not declare itself.
  sub->allow_extras();
  formato_->FijarUso(sub, uso);
  formato_->FijarTexto(sub, descripcion);
  // The TComandoLinea is held by unique_ptr, so the reference returned stays valid as comandos_
  // grows.
  comandos_.emplace_back(sub, std::make_unique<TComandoLinea>(*sub));
  return *comandos_.back().second;
}

// Returns the first subcommand that was parsed, or nullptr when none was named; ModeladoRO then
// reports the missing command.
const TComandoLinea* TLineaComandos::Elegido() const {
  for (const auto& [app, comando] : comandos_) {
    if (app->parsed()) return comando.get();
  }
  return nullptr;
}

void Mostrar(std::ostream& salida, const char* etiqueta, const std::string& texto) {
  salida << etiqueta << texto << '\n';
}

std::unique_ptr<TDBrosxCon> Conexion(const TContextoLinea& c) {
  return TDBrosxCon::CrearDesdeEntorno(c.generales.pasarela);
}

std::int32_t CentralDeLaLinea(const TComandoLinea& l) {
  if (!l.Tiene("--central")) throw ExcepcionUso("falta la central: --central NID");
  // For the Entero option --central, Ejecutar has already refused text that is not a number.
  return TextoAEntero(l.Valor("--central"));
}

// Example: central 12 with suffix ".pmc" looks up that file in the central's folder. If it is
// missing, the error names "modelado_ro combinado --central 12", the command that writes it.
std::string ArchivoPrevio(std::int32_t central, const std::string& sufijo, const char* comando) {
  const std::string ruta = ArchivoEnCarpeta(RutaCarpetaCentral(central), central, sufijo);
  if (!std::filesystem::exists(ruta)) {
    throw Excepcion("No existe " + ruta + " (modelado_ro " + comando + " --central " +
                    IntATexto(central) + ")");
  }
  return ruta;
}

void OpcionesCalibrador(TComandoLinea& c) {
  c.Grupo("Calibrador (uno de)")
      .Entero("--central", "NID", "el de la central (c<NID>_calibrador.clp)")
      .Texto("--clp", "ARCHIVO", "un archivo de calibrador");
}

std::string CargarCalibradorDeLaLinea(const TComandoLinea& l, TEstadoAplicacion& estado) {
  // Exactly one source, as in the model checks: both options or neither is a usage error.
  if (l.Tiene("--central") == l.Tiene("--clp")) {
    throw ExcepcionUso("un calibrador: --central NID o --clp ARCHIVO");
  }
  const std::string clp = l.Tiene("--clp")
                              ? l.Valor("--clp")
                              : ArchivoPrevio(CentralDeLaLinea(l), "_calibrador.clp", "calibrador");
  (void)CargarCalibrador(estado, clp);
  return clp;
}

void OpcionesModeloCombinado(TComandoLinea& c) {
  c.Grupo("Modelo combinado (uno de)")
      .Entero("--central", "NID", "el de la central (c<NID>.pmc)")
      .Texto("--pmc", "ARCHIVO", "un archivo de modelo combinado");
}

std::string CargarModeloCombinadoDeLaLinea(const TComandoLinea& l, TEstadoAplicacion& estado) {
  if (l.Tiene("--central") == l.Tiene("--pmc")) {
    throw ExcepcionUso("un modelo combinado: --central NID o --pmc ARCHIVO");
  }
  const std::string pmc =
      l.Tiene("--pmc") ? l.Valor("--pmc") : ArchivoPrevio(CentralDeLaLinea(l), ".pmc", "combinado");
  (void)CargarModeloCombinado(estado, pmc);
  return pmc;
}

std::int32_t CentralCargada(const TEstadoAplicacion& estado) {
  // Dereferences the calibrator's model, so a calibrator must already be loaded in estado, for
  // example by CargarCalibradorDeLaLinea.
  return estado.ModeloDelCalibrador()->nid_central;
}

void ValorNoValido(const TComandoLinea& l, const std::string& opcion, const std::string& razon) {
  // Always throws, and quotes the option's raw text with the reason, as in "valor no válido para
  // --factor-smec: '-1' (0 o más)".
  throw ExcepcionUso("valor no válido para " + opcion + ": '" + l.Valor(opcion) + "' (" + razon +
                     ")");
}

void ExigirCarpetaDeSalida(const std::string& salida) {
  const std::filesystem::path carpeta = std::filesystem::path(salida).parent_path();
  std::error_code ec;
  // A bare file name has an empty parent and is accepted; the error_code overload makes a folder
  // that cannot be read count as missing instead of throwing.
  if (!carpeta.empty() && !std::filesystem::is_directory(carpeta, ec)) {
    throw Excepcion("No existe la carpeta de los resultados: " + carpeta.string() + " (--salida " +
                    salida + ")");
  }
}

void ExigirPeriodoDeLaLinea(const TComandoLinea& l) {
  // Returns without error when either date is missing; requiring both dates is left to the
  // callers.
  if (!l.Tiene("--desde") || !l.Tiene("--hasta")) return;
  // Compares days only, so --desde and --hasta on the same day pass.
  if (l.ValorFecha("--hasta").dia < l.ValorFecha("--desde").dia) {
    throw ExcepcionUso("--hasta '" + l.Valor("--hasta") + "' es anterior a --desde '" +
                       l.Valor("--desde") + "'");
  }
}

TPeriodoDias PeriodoDeLaLinea(const TComandoLinea& l) {
  ExigirPeriodoDeLaLinea(l);
  return {l.ValorFecha("--desde"), l.ValorFecha("--hasta")};
}

// Example: in an unnumbered model of 3 turbines, nro 2 gives molinos[1], while 0 or 4 throw. In a
// numbered model, the first turbine with a matching nro wins, and an empty model always throws.
TMolino& MolinoDeLaLinea(TParque_ModeloTeorico& modelo, std::int32_t nro) {
  // A model read from a file keeps no turbine numbers (all 0): there the number is the position
  // from 1, and 0 names no turbine.
  const bool numerados =
      std::ranges::any_of(modelo.molinos, [](const auto& m) { return m->nro != 0; });
  if (numerados) {
    for (const auto& m : modelo.molinos) {
      if (m->nro == nro) return *m;
    }
  } else if (nro >= 1 && nro <= std::ssize(modelo.molinos)) {
    return *modelo.molinos[static_cast<std::size_t>(nro - 1)];
  }
  throw Excepcion("No existe el molino número " + IntATexto(nro));
}

TParametrosModelo ParametrosDeLaLinea(const TComandoLinea& l, const TParque_ModeloTeorico& modelo) {
  // Starts from the values ParametrosComoEnLaVentana derives from the model; each option left out
  // keeps its value.
  TParametrosModelo p = ParametrosComoEnLaVentana(modelo);
  const std::pair<const char*, NReal*> numeros[] = {{"--alfa", &p.alfa_terreno},
                                                    {"--gamma", &p.gamma_atmosfera},
                                                    {"--fpv3pe", &p.fpv3pe},
                                                    {"--perdidas", &p.factor_perdidas},
                                                    {"--limite", &p.potencia_autorizada_mw}};
  // ValorReal returns the number Ejecutar parsed, so this must run inside the command's action.
  for (const auto& [opcion, numero] : numeros) *numero = l.ValorReal(opcion, *numero);
  if (l.Tiene("--etha-meteo")) p.meteo_etha = TVectR(l.Valor("--etha-meteo"));
  return p;
}

TRangoAjuste RangoAjuste(const TComandoLinea& l) {
  const TRangoAjuste omision;
  // Each bound not given on the line keeps the value of a default-constructed TRangoAjuste.
  return {l.ValorEntero("--inf", omision.inf), l.ValorEntero("--sup", omision.sup)};
}
