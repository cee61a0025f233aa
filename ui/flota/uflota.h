#pragma once

// A fleet run: restriction, period and back-test jobs over many centrals, each the same work the
// command line does for one central (its command's core, in this process), in the central's
// folder. Every finished job leaves a record in the root's "flota" folder (its figures and the
// files it wrote), so a second run skips the jobs whose files are still there and newer than their
// inputs. Nothing here knows how the jobs are spread over processes: the fleet program hands them
// out and gathers the results.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formatos.h"
#include "ucalcrestriccionesoperativas.h"
#include "xmatdefs.h"

class TDBrosxCon;

enum class TComandoFlota { Restricciones, ProcesarMC, Backtest };

// "restricciones", "procesar-mc", "backtest": the command line's names.
std::string NombreComandoFlota(TComandoFlota c);
// Raises Excepcion naming the text when it is not one of the names.
TComandoFlota LeerComandoFlota(const std::string& texto);

struct TTrabajoFlota {
  std::int32_t central = 0;
  TComandoFlota comando = TComandoFlota::Restricciones;
  // As the command line takes them: day/month/year or year-month-day.
  std::string desde, hasta;
  // Another job of the same fleet runs this command for this central over another period, so both
  // write the same file names in the central's folder: this job's files are also kept in a folder
  // of its own there (CarpetaPropiaTrabajo), which its record names.
  bool aparte = false;
};

// The jobs of a CSV file with a header naming the columns central, comando, desde and hasta (any
// order; comando may be left out and is then "restricciones"). Blank lines and lines starting with
// '#' are skipped. Raises Excepcion naming the file, line and field of the first bad value (a
// period that ends before it starts among them). The jobs that would overwrite each other's files
// come back `aparte`.
std::vector<TTrabajoFlota> LeerTrabajosFlota(const std::string& archivo);

// Sets `aparte` on every restriction or period job whose central has another job of the same
// command over another period; the others keep the central's folder alone. A back-test's files
// carry its period already.
void ApartarTrabajosQueChocan(std::vector<TTrabajoFlota>& trabajos);

// The folder, inside the central's, that keeps the files of an `aparte` job:
// <command>_<from>_<to>, dates as YYYY-MM-DD.
std::string CarpetaPropiaTrabajo(const TTrabajoFlota& t);

// One job per central of the database (ascending nid), all with the same command and period.
std::vector<TTrabajoFlota> TrabajosDeLasCentrales(TDBrosxCon& conexion, TComandoFlota comando,
                                                  const std::string& desde,
                                                  const std::string& hasta);

enum class TEstadoTrabajo { Hecho, AlDia, Fallido };
// "hecho", "al día", "fallido".
std::string NombreEstadoTrabajo(TEstadoTrabajo e);

struct TResultadoTrabajo {
  TTrabajoFlota trabajo;
  TEstadoTrabajo estado = TEstadoTrabajo::Fallido;
  std::string motivo;  // why it failed
  // The restriction periods found (restricciones only).
  std::vector<TResumenPeriodo> periodos;
  NReal energia_scada = 0;  // MWh
  NReal energia_smec = 0;   // MWh
  NReal factor_smec = 0;
  double segundos = 0;  // of the computation, on the rank that ran it
  int rango = 0;
  // Files the job wrote, relative to its central's folder, sorted.
  std::vector<std::string> archivos;
  // The SHA-256 of each of those files as the job left it: a file another job (or a later run of
  // the command line) wrote over is no longer this job's.
  std::map<std::string, std::string> sha256;
  // The command's own JSON run summary (with whatever figures it carries), as text.
  std::string ejecucion;
  // The formats its tables were written in (TOpcionesTrabajo::formatos).
  std::string formatos;
};

// What a job's run summary says of the estimators of energy not supplied, read from where the job
// puts it: the recommended estimator with its P10/P50/P90 and the figure to quote (the "estimacion"
// block of a restriction run's summary) and its error and band coverage on the farm's own series
// (a back-test's). NaN where absent.
struct TEstimacionTrabajo {
  static constexpr NReal kNada = std::numeric_limits<NReal>::quiet_NaN();
  std::string estimador;                                          // empty: none named
  NReal p10_scada = kNada, p50_scada = kNada, p90_scada = kNada;  // MWh
  NReal p10_smec = kNada, p50_smec = kNada, p90_smec = kNada;     // MWh
  NReal error_total_pct = kNada;
  NReal cobertura_p10_p90 = kNada;  // share of periods inside their band
  // The figure to quote of a restriction run (its total after the consistency rules) with its
  // band, and the rules' flags that bit (names separated by ';').
  NReal cifra_scada = kNada, cifra_p10_scada = kNada, cifra_p90_scada = kNada, cifra_smec = kNada;
  std::string avisos;
};
// Never throws: a summary without these figures (or none) gives an empty estimate.
TEstimacionTrabajo EstimacionDelTrabajo(const TResultadoTrabajo& r);

// The texts the fleet program sends between its processes.
std::string TrabajoATexto(const TTrabajoFlota& t);
TTrabajoFlota TrabajoDeTexto(const std::string& texto);
std::string ResultadoATexto(const TResultadoTrabajo& r);
TResultadoTrabajo ResultadoDeTexto(const std::string& texto);

// <root>/flota: the job records, their logs and the default summary.
std::string CarpetaFlota();
// The record of a job: <root>/flota/c<nid>_<command>_<from>_<to>.json, dates as YYYY-MM-DD.
// Raises ExcepcionConversion for a date that cannot be read.
std::string ArchivoRegistroTrabajo(const TTrabajoFlota& t);

// What every job runs with, as a command-line run would take it from its general options.
struct TGeneralesTrabajo {
  std::string raiz, basura;            // the folders; empty: as set in this process
  std::string pasarela;                // host:port of the gateway; empty: VELTRA_PASARELA
  int hilos = 0;                       // computing threads; 0: every core
  TFormatos formatos = FormatosIso();  // of the numbers and dates in the jobs' tables
};

struct TOpcionesTrabajo {
  TGeneralesTrabajo generales;
  // Runs the job even when its record says its files are up to date.
  bool forzar = false;
  int rango = 0;
  // The number and date formats the jobs' tables are written in, as a text that tells them apart:
  // files written in other formats are not up to date.
  std::string formatos;
};

// Runs one job through its command's core (the same files in the central's folder and figures as
// the command line), or takes its figures from its record when its files are up to date. Never
// throws: a job that cannot run comes back Fallido with the reason, the core's message.
TResultadoTrabajo EjecutarTrabajoFlota(const TTrabajoFlota& t, const TOpcionesTrabajo& o);

// The record of a job whose files are all still there, newer than every input (combined model,
// calibrator, series) and holding what the job wrote (same SHA-256), in the folder where this job
// keeps them, written in `formatos` (TOpcionesTrabajo), and whose record is newer than the inputs
// too; nothing otherwise.
std::optional<TResultadoTrabajo> TrabajoAlDia(const TTrabajoFlota& t,
                                              const std::string& formatos = "");

// The files of `anterior` (an earlier job of the same fleet, of the same central, that is not the
// same job) that `nuevo` wrote again: they no longer hold what `anterior` wrote. Empty unless
// `nuevo` is done.
std::vector<std::string> ArchivosPisados(const TResultadoTrabajo& nuevo,
                                         const TResultadoTrabajo& anterior);

// Hands out the jobs to whoever asks, never two jobs of one central at a time (they write the same
// files), and a central's jobs in list order, so its files end as the last of its jobs in the list
// left them. Among the centrals free to start, the heaviest job goes first, so the largest farms do
// not start last and keep one rank busy while the others wait; equal weights keep the list order.
class TRepartoFlota {
 public:
  // `pesos`, one per job (or none: all equal), estimates how long each job takes.
  explicit TRepartoFlota(std::vector<TTrabajoFlota> trabajos, std::vector<double> pesos = {});
  // The index of the next job that can start now; nothing when every job left is waiting for
  // another of its central or none is left.
  std::optional<std::size_t> Siguiente();
  void Terminado(std::size_t indice);
  [[nodiscard]] bool QuedanPorEmpezar() const;
  [[nodiscard]] bool Terminados() const { return terminados_ == trabajos_.size(); }
  [[nodiscard]] const std::vector<TTrabajoFlota>& Trabajos() const { return trabajos_; }

 private:
  std::vector<TTrabajoFlota> trabajos_;
  std::vector<double> pesos_;
  std::vector<char> empezado_;
  std::vector<std::int32_t> ocupadas_;
  std::size_t terminados_ = 0;
};

// A job's weight for the hand-out: the size of its central's combined model (which grows with the
// farm) times the days of its period; 0 when either is missing.
double PesoTrabajoFlota(const TTrabajoFlota& t);

// The computing threads of one rank: the node's cores shared among the ranks placed on it, and
// never more than the cores the rank may run on (a rank bound to a core or a socket, a scheduler's
// share of the node), at least one.
int HilosDelRango(int nucleos_del_nodo, int nucleos_permitidos, int rangos_en_el_nodo);

// What the fleet program measured about itself.
struct TTiemposFlota {
  int rangos = 1;
  double segundos_total = 0;  // from start-up to the summary written, on the root
};

// Writes <prefijo>.csv (one row per job, then a total row) and <prefijo>.json (the jobs with their
// periods, the total and the times), each through a temporary file renamed over it.
void EscribirResumenFlota(const std::vector<TResultadoTrabajo>& resultados,
                          const TTiemposFlota& tiempos, const std::string& prefijo);
