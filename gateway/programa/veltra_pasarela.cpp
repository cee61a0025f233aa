// The farm database gateway: answers the client's SQL-over-HTTP operations from SQLite or
// PostgreSQL. Prints one line when it is ready and stops on SIGTERM or SIGINT.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "numtext.h"
#include "umotor.h"
#include "uopcioneslinea.h"
#include "uservidor.h"

namespace {

// Self-pipe between the signal handler and main: the handler writes to [1] and main blocks reading
// [0]. Both ends stay -1 until main calls pipe.
int tuberiaSenal[2] = {-1, -1};

// Only async-signal-safe work here: the main thread wakes up and stops the server.
void AlRecibirSenal(int) {
  // Any byte will do; only its arrival matters, and a failed write is ignored.
  const char c = 's';
  const ssize_t r = write(tuberiaSenal[1], &c, 1);
  (void)r;
}

// Reads in binary so a seed file's bytes reach the engine unchanged. A file that cannot be opened
// raises ExcepcionES naming it.
std::string LeerArchivo(const std::string& nombre) {
  std::ifstream f(nombre, std::ios::binary);
  if (!f) throw ExcepcionES("No se pudo abrir " + nombre);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A whole number from 1 to `maximo`, or an error naming the option.
int Positivo(const std::string& opcion, const std::string& texto, int maximo) {
  // A failed conversion and an out-of-range value give the same message, which quotes the text and
  // the range. For example, 0 for --conexiones with maximo 1024 reports "de 1 a 1024".
  std::int32_t v = 0;
  if (!TextoAEnteroOk(texto, v) || v < 1 || v > maximo) {
    throw ExcepcionUso("valor no válido para " + opcion + ": '" + texto + "' (de 1 a " +
                       IntATexto(maximo) + ")");
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  // Whichever thread takes SIGTERM or SIGINT, the handler only wakes the main thread.
  if (pipe(tuberiaSenal) != 0) return 1;
  // Zero-initialised, so sa_flags is 0. Without SA_RESTART, a blocking read interrupted by the
  // signal returns EINTR, which the wait loop below retries.
  struct sigaction accion {};
  accion.sa_handler = AlRecibirSenal;
  sigemptyset(&accion.sa_mask);
  sigaction(SIGINT, &accion, nullptr);
  sigaction(SIGTERM, &accion, nullptr);
  // A client that closes mid-answer then makes writes fail with EPIPE instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  // SQLite is used unless --postgres is non-empty when the engine is created below.
  std::string sqlite = "veltra_parques.db", postgres;
  TOpcionesServidor opciones;
  bool crear = false, salir = false;
  std::vector<std::string> semillas;
  TLimitesMotor limites;
  CLI::App linea("", "veltra_pasarela");
  PrepararLinea(linea,
                "Pasarela SQL sobre HTTP de la base de parques, sobre SQLite o PostgreSQL.\n"
                "Escribe una línea cuando está lista y termina con SIGTERM o SIGINT.");
  linea.set_help_flag("-h,--help,--ayuda", "esta ayuda")->group("Opciones");
  // Read as text so a bad value gets its own message below; empty keeps the default in
  // opciones.puerto.
  std::string puerto;
  linea
      .add_option("--sqlite", sqlite,
                  "base SQLite (por defecto veltra_parques.db; se crea si falta)")
      ->type_name("ARCHIVO")
      ->group("Opciones");
  linea.add_option("--postgres", postgres, "base PostgreSQL (cadena de conexión de libpq)")
      ->type_name("CONEXION")
      ->group("Opciones");
  linea
      .add_option("--direccion", opciones.direccion,
                  "dirección en la que escucha (por defecto 127.0.0.1)")
      ->type_name("IP")
      ->group("Opciones");
  linea
      .add_option("--puerto", puerto,
                  "puerto (por defecto 80, el de los clientes; 0 elige uno libre)")
      ->type_name("N")
      ->group("Opciones");
  linea.add_flag("--crear-esquema", crear, "crea las tablas que falten")->group("Opciones");
  linea
      .add_option("--cargar", semillas, "ejecuta un archivo de INSERT (semilla) en una transacción")
      ->type_name("ARCHIVO.sql")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false)
      ->group("Opciones");
  linea.add_flag("--salir", salir, "termina tras preparar la base, sin escuchar")
      ->group("Opciones");
  // Limits: each is read as text and checked below, so a bad value names its option.
  struct TLimiteTexto {
    const char* opcion;
    const char* nombre;
    const char* ayuda;
    std::string valor;
  };
  // The indices 0 to 8 used below follow this order, so adding or moving an entry means changing
  // those indices.
  TLimiteTexto textos[] = {
      {"--conexiones", "N", "conexiones con la base (por defecto 8)", {}},
      {"--limite-sentencia", "S", "segundos que puede durar una sentencia (por defecto 30)", {}},
      {"--maximo-respuesta", "B", "bytes de filas por respuesta (por defecto 67108864)", {}},
      {"--maximo-texto",
       "B",
       "texto más largo que una sentencia puede formar, SQLite (262144)",
       {}},
      {"--por-cliente", "N", "conexiones HTTP a la vez desde una dirección (por defecto 64)", {}},
      {"--inactividad", "S", "segundos que un cliente puede tardar en leer su respuesta (10)", {}},
      {"--plazo-pedido", "S", "segundos para recibir un pedido entero (por defecto 10)", {}},
      {"--presupuesto-respuestas",
       "B",
       "bytes de respuestas en curso entre todos los clientes (268435456)",
       {}},
      {"--maximo-fila", "B", "bytes de una fila, PostgreSQL (por defecto 16777216)", {}},
  };
  // CLI11 keeps a reference to each entry's valor, so the array must stay alive through parsing.
  for (TLimiteTexto& t : textos) {
    linea.add_option(t.opcion, t.valor, t.ayuda)->type_name(t.nombre)->group("Opciones");
  }
  try {
    // A false return ends the program with status 0 before any engine is created.
    if (!AnalizarLinea(linea, std::vector<std::string>(argv + 1, argv + argc), std::cout)) return 0;
    // Unlike the limits, 0 is accepted here.
    if (!puerto.empty() && (!TextoAEnteroOk(puerto, opciones.puerto) || opciones.puerto < 0 ||
                            opciones.puerto > 65535)) {
      throw ExcepcionUso("valor no válido para --puerto: '" + puerto + "'");
    }
    // Each limit, when given, replaces its default.
    const auto limite = [](const TLimiteTexto& t, int maximo) -> std::optional<int> {
      // An option not given leaves its default untouched.
      if (t.valor.empty()) return std::nullopt;
      return Positivo(t.opcion, t.valor, maximo);
    };
    // Each maximum bounds the value before its cast: 1 << 30 for byte counts, 86400 seconds (one
    // day) for times, and 65535 for the per-client count.
    if (const auto v = limite(textos[0], 1024)) limites.conexiones = *v;
    if (const auto v = limite(textos[1], 86400)) limites.sentencia = std::chrono::seconds(*v);
    if (const auto v = limite(textos[2], 1 << 30)) {
      limites.maximoRespuesta = static_cast<std::size_t>(*v);
    }
    if (const auto v = limite(textos[3], 1 << 30)) limites.maximoTexto = *v;
    if (const auto v = limite(textos[4], 65535)) {
      opciones.conexionesPorCliente = static_cast<unsigned>(*v);
    }
    if (const auto v = limite(textos[5], 86400)) opciones.inactividad = static_cast<unsigned>(*v);
    if (const auto v = limite(textos[6], 86400)) opciones.plazoPedido = static_cast<unsigned>(*v);
    // Only when this option is given is a new shared budget of that many bytes created.
    if (const auto v = limite(textos[7], std::numeric_limits<int>::max())) {
      limites.presupuesto = std::make_shared<TPresupuestoRespuestas>(static_cast<std::size_t>(*v));
    }
    if (const auto v = limite(textos[8], 1 << 30))
      limites.maximoFila = static_cast<std::size_t>(*v);
  } catch (const ExcepcionUso& e) {
    std::cerr << "veltra_pasarela: " << e.what() << " (veltra_pasarela --help)" << std::endl;
    return 2;
  }
  try {
    // Declared before the server, which is built on a reference to it, so the engine is destroyed
    // after the server.
    const std::unique_ptr<TMotorBD> motor = postgres.empty()
                                                ? CrearMotorSQLite(sqlite, limites)
                                                : CrearMotorPostgres(postgres, limites);
    if (crear) motor->CrearEsquema();
    for (const std::string& s : semillas) {
      const std::string texto = LeerArchivo(s);
      try {
        motor->CargarSemilla(texto);
      } catch (const ExcepcionMotor& e) {
        // The seed file's name is prefixed so a failure among several --cargar files says which
        // one failed.
        throw Excepcion(s + ": " + e.what());
      }
    }
    // With --salir the program ends after the schema and seeds, so a database can be prepared
    // without listening.
    if (salir) return 0;

    TServidorPasarela servidor(*motor, opciones);
    servidor.Iniciar();
    std::cout << "veltra_pasarela escuchando en " << servidor.direccion() << ":"
              << IntATexto(servidor.puerto()) << std::endl;
    char c = 0;
    // Blocks until the handler's byte arrives. A read interrupted by the signal fails with EINTR
    // and is retried, and any other failure also ends the wait.
    while (read(tuberiaSenal[0], &c, 1) < 0 && errno == EINTR) {
    }
    // The requests in progress end within the statement deadline; should one not (a function
    // call the engine cannot interrupt), the process leaves without it: every answered statement
    // is already committed.
    std::promise<void> hecho;
    // Detener runs on its own thread so the main thread can bound how long it waits.
    std::future<void> detenida = hecho.get_future();
    std::thread parar([&] {
      servidor.Detener();
      hecho.set_value();
    });
    // The wait is the statement limit plus two seconds. For example, with --limite-sentencia 30
    // the main thread waits 32 s.
    if (detenida.wait_for(limites.sentencia + std::chrono::seconds(2)) !=
        std::future_status::ready) {
      std::cerr << "veltra_pasarela detenida sin esperar a las sentencias en curso" << std::endl;
      // _Exit skips destructors. Returning normally would destroy the still-joinable thread, which
      // calls std::terminate, while the engine may still be in use.
      std::_Exit(0);
    }
    // Reached only once Detener has finished, so the join does not block.
    parar.join();
    std::cerr << "veltra_pasarela detenida" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "veltra_pasarela: " << e.what() << std::endl;
    return 1;
  }
}
