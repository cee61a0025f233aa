// The fleet program: restriction and period jobs over many centrals spread over MPI ranks. Rank 0
// hands out the next job to whichever rank asks (and runs jobs itself on a second thread while it
// waits), gathers the results and writes the fleet summary. Started with mpirun under any
// scheduler that starts MPI jobs; every rank must see the same working root and reach a gateway.

#include <mpi.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "carpetas.h"
#include "errores.h"
#include "formatos.h"
#include "numtext.h"
#include "ucomandos_restricciones.h"
#include "uflota.h"
#include "uopcioneslinea.h"
#include "uparalelo.h"
#include "urosx.h"

namespace {

// Messages: a rank asks with the result of its last job (empty the first time) and gets the next
// job or the order to stop.
constexpr int kPedido = 1;
constexpr int kTrabajo = 2;
constexpr int kFin = 3;

// Polled instead of blocking: a blocked receive spins its core, which the jobs need.
constexpr auto kPausa = std::chrono::milliseconds(1);

using Reloj = std::chrono::steady_clock;

struct TOpciones {
  std::string trabajos;
  bool centrales_bd = false;
  std::string comando = "restricciones";
  std::string desde, hasta;
  std::string resumen;
  std::string raiz, basura, pasarela, formatos;
  std::int32_t hilos = 0;
  bool forzar = false;
};

void Enviar(const std::string& texto, int destino, int etiqueta) {
  MPI_Send(texto.data(), static_cast<int>(texto.size()), MPI_CHAR, destino, etiqueta,
           MPI_COMM_WORLD);
}

// The next message from `origen` (or any rank), waiting without spinning.
std::string Recibir(int origen, int& etiqueta, int& desde) {
  MPI_Status st;
  int hay = 0;
  for (;;) {
    MPI_Iprobe(origen, MPI_ANY_TAG, MPI_COMM_WORLD, &hay, &st);
    if (hay != 0) break;
    std::this_thread::sleep_for(kPausa);
  }
  int n = 0;
  MPI_Get_count(&st, MPI_CHAR, &n);
  std::string texto(static_cast<std::size_t>(n), '\0');
  MPI_Recv(texto.data(), n, MPI_CHAR, st.MPI_SOURCE, st.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  etiqueta = st.MPI_TAG;
  desde = st.MPI_SOURCE;
  return texto;
}

// "<index>\n<text>": a job or a result with its place in the list.
std::string ConIndice(std::size_t i, const std::string& texto) {
  return IntATexto(static_cast<std::int64_t>(i)) + "\n" + texto;
}
std::pair<std::size_t, std::string> SinIndice(const std::string& m) {
  const auto salto = m.find('\n');
  return {static_cast<std::size_t>(TextoAEntero(m.substr(0, salto))), m.substr(salto + 1)};
}

// Rank 0's text to every rank.
std::string Difundir(std::string texto) {
  std::int64_t n = static_cast<std::int64_t>(texto.size());
  MPI_Bcast(&n, 1, MPI_INT64_T, 0, MPI_COMM_WORLD);
  texto.resize(static_cast<std::size_t>(n));
  MPI_Bcast(texto.data(), static_cast<int>(n), MPI_CHAR, 0, MPI_COMM_WORLD);
  return texto;
}

// Every rank works with rank 0's folders, gateway and number and date formats, whatever its own
// node's environment says: the files must not depend on the node that wrote them.
void IgualarEntorno(TOpciones& op, int rango) {
  using json = nlohmann::json;
  json e;
  if (rango == 0) {
    const TFormatos& f = FormatosActuales();
    const char* pasarela = std::getenv("VELTRA_PASARELA");
    e = {{"raiz", op.raiz.empty() ? CarpetaRaizDelEntorno() : op.raiz},
         {"basura", op.basura.empty() ? CarpetaBasuraDelEntorno() : op.basura},
         {"pasarela", !op.pasarela.empty()  ? op.pasarela
                      : pasarela != nullptr ? pasarela
                                            : ""},
         {"formatos",
          {std::string(1, f.separador_decimal), std::string(1, f.separador_miles),
           std::string(1, f.separador_fecha), std::string(1, f.separador_hora),
           f.formato_fecha_corta, f.formato_fecha_larga, f.formato_hora_larga}}};
  }
  e = json::parse(Difundir(rango == 0 ? e.dump() : ""));
  op.raiz = e.at("raiz").get<std::string>();
  op.basura = e.at("basura").get<std::string>();
  op.pasarela = e.at("pasarela").get<std::string>();
  const auto c = e.at("formatos").get<std::vector<std::string>>();
  TFormatos f;
  f.separador_decimal = c.at(0).at(0);
  f.separador_miles = c.at(1).at(0);
  f.separador_fecha = c.at(2).at(0);
  f.separador_hora = c.at(3).at(0);
  f.formato_fecha_corta = c.at(4);
  f.formato_fecha_larga = c.at(5);
  f.formato_hora_larga = c.at(6);
  FijarFormatosInicio(f);
  FijarCarpetaRaiz(op.raiz);
  FijarCarpetaBasura(op.basura);
}

// The gateway of rank 0's options or environment.
std::unique_ptr<TDBrosxCon> Conexion(const TOpciones& op) {
  if (op.pasarela.empty()) return TDBrosxCon::CrearDesdeEntorno();
  const TDestinoPasarela d = LeerDestinoPasarela(op.pasarela);
  return std::make_unique<TDBrosxCon>("", d.host, d.port, "/scripts/dovi.php");
}

bool IgualesFormatos(const TFormatos& a, const TFormatos& b) {
  return a.separador_decimal == b.separador_decimal && a.separador_miles == b.separador_miles &&
         a.separador_fecha == b.separador_fecha && a.separador_hora == b.separador_hora &&
         a.formato_fecha_corta == b.formato_fecha_corta &&
         a.formato_fecha_larga == b.formato_fecha_larga &&
         a.formato_hora_larga == b.formato_hora_larga;
}

// What every job runs with: rank 0's folders, gateway and formats, and this rank's threads.
TOpcionesTrabajo OpcionesTrabajo(const TOpciones& op, int rango) {
  TOpcionesTrabajo o;
  o.forzar = op.forzar;
  o.rango = rango;
  o.generales.raiz = op.raiz;
  o.generales.basura = op.basura;
  o.generales.pasarela = op.pasarela;
  o.generales.hilos = Hilos();
  const TFormatos& f = FormatosActuales();
  o.generales.formatos = f;
  if (IgualesFormatos(f, FormatosIso())) {
    o.formatos = "iso";
  } else {
    o.formatos = "regionales " + std::string(1, f.separador_decimal) + ";" + f.separador_miles +
                 ";" + f.separador_fecha + ";" + f.separador_hora + ";" + f.formato_fecha_corta +
                 ";" + f.formato_fecha_larga + ";" + f.formato_hora_larga;
  }
  return o;
}

void Trabajador(const TOpciones& op, int rango) {
  const TOpcionesTrabajo o = OpcionesTrabajo(op, rango);
  std::string ultimo;
  for (;;) {
    Enviar(ultimo, 0, kPedido);
    int etiqueta = 0, desde = 0;
    const std::string m = Recibir(0, etiqueta, desde);
    if (etiqueta == kFin) return;
    const auto [i, texto] = SinIndice(m);
    ultimo = ConIndice(i, ResultadoATexto(EjecutarTrabajoFlota(TrabajoDeTexto(texto), o)));
  }
}

// Fixed decimals with a point: the progress lines are written while a job on rank 0's other thread
// has the command line's formats in force, so they must not read them.
std::string Cifra(double x, int decimales) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed, decimales);
  return {b, r.ptr};
}

void Progreso(std::size_t hechos, std::size_t total, const TResultadoTrabajo& r) {
  const TTrabajoFlota& t = r.trabajo;
  std::cout << "[" << hechos << "/" << total << "] c" << t.central << " "
            << NombreComandoFlota(t.comando) << " " << t.desde << " " << t.hasta << ": "
            << NombreEstadoTrabajo(r.estado);
  if (r.estado == TEstadoTrabajo::Fallido) {
    std::cout << ": " << r.motivo;
  } else if (t.comando == TComandoFlota::Backtest) {
    const TEstimacionTrabajo e = EstimacionDelTrabajo(r);
    std::cout << ", recomendado " << (e.estimador.empty() ? "-" : e.estimador);
  } else {
    std::cout << ", " << Cifra(r.energia_scada, 3) << " MWh";
  }
  std::cout << " (rango " << r.rango << ", " << Cifra(r.segundos, 2) << " s)" << std::endl;
}

// A job that wrote again files an earlier job of the fleet had written (another command whose
// table names happen to match): the earlier job's files are gone, which is said, not kept quiet.
void AvisarPisados(const TResultadoTrabajo& nuevo, const TResultadoTrabajo& anterior) {
  const std::vector<std::string> pisados = ArchivosPisados(nuevo, anterior);
  if (pisados.empty()) return;
  const auto nombre = [](const TTrabajoFlota& t) {
    return "c" + IntATexto(t.central) + " " + NombreComandoFlota(t.comando) + " " + t.desde + " " +
           t.hasta;
  };
  std::cerr << "modelado_ro flota: aviso: " << nombre(nuevo.trabajo) << " ha escrito de nuevo";
  for (const std::string& a : pisados) std::cerr << " " << a;
  std::cerr << ", de " << nombre(anterior.trabajo)
            << "; ese trabajo se repetirá en la próxima ejecución" << std::endl;
}

// Rank 0: hands out the jobs, runs some itself, gathers every result.
std::vector<TResultadoTrabajo> Raiz(const TOpciones& op, std::vector<TTrabajoFlota> lista,
                                    int rangos) {
  const std::size_t n = lista.size();
  std::vector<double> pesos;
  for (const TTrabajoFlota& t : lista) pesos.push_back(PesoTrabajoFlota(t));
  TRepartoFlota reparto(std::move(lista), std::move(pesos));
  std::vector<std::optional<TResultadoTrabajo>> resultados(n);
  std::mutex m;
  std::condition_variable cambio;
  std::size_t recibidos = 0;
  auto guardar = [&](std::size_t i, TResultadoTrabajo r) {
    const std::lock_guard<std::mutex> l(m);
    reparto.Terminado(i);
    Progreso(++recibidos, n, r);
    // Jobs of one central run one after another, so every earlier one has already come back.
    for (const std::optional<TResultadoTrabajo>& a : resultados) {
      if (a) AvisarPisados(r, *a);
    }
    resultados.at(i) = std::move(r);
    cambio.notify_all();
  };

  // Only this thread calls MPI; the local one just computes.
  const TOpcionesTrabajo o = OpcionesTrabajo(op, 0);
  std::thread local([&] {
    for (;;) {
      std::optional<std::size_t> i;
      {
        std::unique_lock<std::mutex> l(m);
        cambio.wait(l, [&] { return (i = reparto.Siguiente()) || !reparto.QuedanPorEmpezar(); });
      }
      if (!i) return;
      guardar(*i, EjecutarTrabajoFlota(reparto.Trabajos()[*i], o));
    }
  });

  std::deque<int> esperando;
  int activos = rangos - 1;
  try {
    while (activos > 0) {
      MPI_Status st;
      int hay = 0;
      MPI_Iprobe(MPI_ANY_SOURCE, kPedido, MPI_COMM_WORLD, &hay, &st);
      if (hay != 0) {
        int etiqueta = 0, origen = 0;
        const std::string r = Recibir(st.MPI_SOURCE, etiqueta, origen);
        if (!r.empty()) {
          const auto [i, texto] = SinIndice(r);
          guardar(i, ResultadoDeTexto(texto));
        }
        esperando.push_back(origen);
      }
      bool servido = false;
      for (auto e = esperando.begin(); e != esperando.end();) {
        std::optional<std::size_t> i;
        bool fin = false;
        {
          const std::lock_guard<std::mutex> l(m);
          i = reparto.Siguiente();
          fin = !i && !reparto.QuedanPorEmpezar();
        }
        if (i) {
          Enviar(ConIndice(*i, TrabajoATexto(reparto.Trabajos()[*i])), *e, kTrabajo);
        } else if (fin) {
          Enviar("", *e, kFin);
          --activos;
        } else {
          ++e;
          continue;
        }
        servido = true;
        e = esperando.erase(e);
      }
      if (hay == 0 && !servido) std::this_thread::sleep_for(kPausa);
    }
  } catch (const std::exception& e) {
    // A message that does not read: the local thread is still running, so end every rank here.
    std::cerr << "modelado_ro flota: " << e.what() << std::endl;
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  local.join();
  std::vector<TResultadoTrabajo> r;
  for (auto& x : resultados) r.push_back(std::move(x.value()));
  return r;
}

// The node's cores shared among the ranks that run on it, so that ranks placed together do not
// fight over the same cores; one rank per node uses them all. A rank that mpirun bound to a core or
// a socket, or that the scheduler gave part of the node, sees only those cores in its affinity.
int HilosPorProceso() {
  MPI_Comm nodo = MPI_COMM_NULL;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &nodo);
  int en_el_nodo = 1;
  MPI_Comm_size(nodo, &en_el_nodo);
  MPI_Comm_free(&nodo);
  const int nucleos = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  int permitidos = nucleos;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) permitidos = CPU_COUNT(&cpus);
  return HilosDelRango(nucleos, permitidos, en_el_nodo);
}

// The summary is written after every job has run: a folder that is not there, or a name that
// would write over the list of jobs itself, is told before any job starts.
void ExigirResumenEscribible(const std::string& prefijo, const std::string& trabajos) {
  namespace fs = std::filesystem;
  const fs::path carpeta = fs::path(prefijo).parent_path();
  std::error_code ec;
  if (!carpeta.empty() && !fs::is_directory(carpeta, ec)) {
    throw Excepcion("No existe la carpeta del resumen: " + carpeta.string() + " (--resumen " +
                    prefijo + ")");
  }
  if (trabajos.empty()) return;
  const fs::path lista = fs::weakly_canonical(trabajos, ec);
  for (const char* extension : {".csv", ".json"}) {
    if (!ec && fs::weakly_canonical(prefijo + extension, ec) == lista && !ec) {
      throw Excepcion("--resumen " + prefijo + " escribiría " + prefijo + extension +
                      ", que es la lista de trabajos");
    }
  }
}

// Reads the options with the command line's parser; a bad command line is reported once, by rank 0,
// and every rank ends with 2.
std::optional<int> LeerOpciones(int argc, char** argv, TOpciones& op, int rango) {
  CLI::App app{"", "modelado_ro flota"};
  TFormatoAyuda& ayuda = *PrepararLinea(
      app,
      "Reparte trabajos de restricciones o de periodos sobre muchas centrales entre los procesos\n"
      "MPI (mpirun) y reúne un resumen de la flota en RAIZ/flota/resumen.csv y .json.\n");
  ayuda.FijarUso(&app,
                 "mpirun [-np N] modelado_ro flota (--trabajos ARCHIVO.csv | --centrales-bd\n"
                 "       --desde FECHA --hasta FECHA [--comando COMANDO]) [--resumen PREFIJO]\n"
                 "       [--forzar]");
  // Options without a group of their own go with the help's, not under CLI11's English heading.
  app.option_defaults()->group("Opciones");
  app.add_option("--trabajos", op.trabajos, "CSV con las columnas central, comando, desde, hasta")
      ->type_name("ARCHIVO")
      ->group("Trabajos");
  app.add_flag("--centrales-bd", op.centrales_bd, "un trabajo por cada central de la base de datos")
      ->group("Trabajos");
  app.add_option("--comando", op.comando,
                 "con --centrales-bd: restricciones (por omisión) o procesar-mc")
      ->type_name("COMANDO")
      ->group("Trabajos");
  app.add_option("--desde", op.desde, "con --centrales-bd: primer día (DD/MM/AAAA o AAAA-MM-DD)")
      ->type_name("FECHA")
      ->group("Trabajos");
  app.add_option("--hasta", op.hasta, "con --centrales-bd: último día")
      ->type_name("FECHA")
      ->group("Trabajos");
  app.add_option("--resumen", op.resumen,
                 "prefijo del resumen (.csv y .json); por omisión RAIZ/flota/resumen")
      ->type_name("PREFIJO");
  app.add_flag("--forzar", op.forzar, "repite también los trabajos al día");
  app.add_option("--raiz", op.raiz, "carpeta raíz de trabajo, vista por todos los nodos")
      ->type_name("CARPETA");
  app.add_option("--basura", op.basura, "carpeta de diagnóstico")->type_name("CARPETA");
  app.add_option("--pasarela", op.pasarela, "pasarela HOST[:PUERTO]")->type_name("DESTINO");
  app.add_option("--formatos", op.formatos, "iso (por omisión) o regionales")
      ->type_name("FORMATOS");
  app.add_option("--hilos", op.hilos,
                 "hilos de cálculo de cada proceso; por omisión los núcleos del nodo repartidos "
                 "entre sus procesos")
      ->type_name("N");
  std::ostringstream salida;
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!AnalizarLinea(app, args, salida)) {
      if (rango == 0) std::cout << salida.str();
      return 0;
    }
    if (op.centrales_bd == !op.trabajos.empty()) {
      throw ExcepcionUso(op.centrales_bd
                             ? "--trabajos o --centrales-bd, no los dos"
                             : "faltan los trabajos: --trabajos ARCHIVO o --centrales-bd");
    }
    if (op.centrales_bd) {
      if (op.desde.empty() || op.hasta.empty()) {
        throw ExcepcionUso("--centrales-bd necesita --desde y --hasta");
      }
      try {
        (void)LeerComandoFlota(op.comando);
      } catch (const Excepcion& e) {
        throw ExcepcionUso(e.what());
      }
      for (const auto& [nombre, valor] :
           {std::pair{"--desde", op.desde}, std::pair{"--hasta", op.hasta}}) {
        try {
          (void)LeerFecha(valor);
        } catch (const Excepcion&) {
          throw ExcepcionUso(std::string("valor no válido para ") + nombre + ": '" + valor + "'");
        }
      }
      if (PeriodoAlReves(op.desde, op.hasta)) {
        throw ExcepcionUso("--hasta '" + op.hasta + "' es anterior a --desde '" + op.desde + "'");
      }
    } else if (!op.desde.empty() || !op.hasta.empty() || app.count("--comando") > 0) {
      throw ExcepcionUso("--comando, --desde y --hasta van con --centrales-bd");
    }
    (void)FormatosDeLaLinea(op.formatos);
    if (app.count("--hilos") > 0 && op.hilos < 1) {
      throw ExcepcionUso("valor no válido para --hilos: '" + IntATexto(op.hilos) + "'");
    }
  } catch (const ExcepcionUso& e) {
    if (rango == 0) {
      std::cerr << "modelado_ro flota: " << e.what() << " (modelado_ro flota --help)\n";
    }
    return 2;
  }
  return std::nullopt;
}

int Flota(int argc, char** argv, int rango, int rangos, Reloj::time_point inicio) {
  TOpciones op;
  if (const std::optional<int> salida = LeerOpciones(argc, argv, op, rango)) return *salida;
  if (rango == 0) FijarFormatosInicio(FormatosDeLaLinea(op.formatos));
  FijarHilos(op.hilos > 0 ? op.hilos : HilosPorProceso());
  IgualarEntorno(op, rango);

  // Rank 0 reads the list; the others wait for its word before asking for work.
  std::vector<TTrabajoFlota> trabajos;
  std::string error;
  if (rango == 0) {
    try {
      IniciarCarpetaRaiz();
      AsegurarCarpeta(CarpetaFlota());
      if (!op.resumen.empty()) ExigirResumenEscribible(op.resumen, op.trabajos);
      if (op.centrales_bd) {
        trabajos =
            TrabajosDeLasCentrales(*Conexion(op), LeerComandoFlota(op.comando), op.desde, op.hasta);
      } else {
        trabajos = LeerTrabajosFlota(op.trabajos);
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  int listo = error.empty() ? 1 : 0;
  MPI_Bcast(&listo, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (listo == 0) {
    if (rango == 0) {
      std::cerr << "modelado_ro flota: " << error << '\n';
      // As the command line does: the error in words, the gateway tried and how to name another.
      if (const std::string ayuda = AyudaConexionRechazada(error); !ayuda.empty()) {
        std::cerr << ayuda << '\n';
      }
    }
    return 1;
  }
  if (rango != 0) {
    Trabajador(op, rango);
    return 0;
  }

  std::cout << "Flota: " << trabajos.size() << " trabajos en " << rangos << " procesos (" << Hilos()
            << " hilos de cálculo en el rango 0)" << std::endl;
  const std::vector<TResultadoTrabajo> resultados = Raiz(op, std::move(trabajos), rangos);
  const std::string prefijo = op.resumen.empty() ? CarpetaFlota() + "/resumen" : op.resumen;
  TTiemposFlota tiempos;
  tiempos.rangos = rangos;
  tiempos.segundos_total = std::chrono::duration<double>(Reloj::now() - inicio).count();
  try {
    EscribirResumenFlota(resultados, tiempos, prefijo);
  } catch (const std::exception& e) {
    std::cerr << "modelado_ro flota: " << e.what() << '\n';
    return 1;
  }
  std::size_t fallidos = 0;
  NReal scada = 0;
  for (const TResultadoTrabajo& r : resultados) {
    if (r.estado == TEstadoTrabajo::Fallido) {
      ++fallidos;
    } else {
      scada += r.energia_scada;
    }
  }
  std::cout << "Energía no suministrada [MWh]: " << RealAGeneral(scada) << '\n'
            << "Trabajos fallidos: " << fallidos << '\n'
            << "Resumen: " << prefijo << ".csv, " << prefijo << ".json" << std::endl;
  return fallidos == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Reloj::time_point inicio = Reloj::now();
  int nivel = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &nivel);
  int rango = 0, rangos = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rango);
  MPI_Comm_size(MPI_COMM_WORLD, &rangos);
  int salida = 1;
  try {
    salida = Flota(argc, argv, rango, rangos, inicio);
  } catch (const std::exception& e) {
    // A broken message between ranks: the others cannot finish without this one.
    std::cerr << "modelado_ro flota (rango " << rango << "): " << e.what() << '\n';
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  MPI_Finalize();
  return salida;
}
