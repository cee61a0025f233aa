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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "numtext.h"
#include "umotor.h"
#include "uservidor.h"

namespace {

const char* const kUso =
    "uso: veltra_pasarela [opciones]\n"
    "  --sqlite ARCHIVO      base SQLite (por defecto veltra_parques.db; se crea si falta)\n"
    "  --postgres CONEXION   base PostgreSQL (cadena de conexión de libpq)\n"
    "  --direccion IP        dirección en la que escucha (por defecto 127.0.0.1)\n"
    "  --puerto N            puerto (por defecto 8080; 0 elige uno libre)\n"
    "  --crear-esquema       crea las tablas que falten\n"
    "  --cargar ARCHIVO.sql  ejecuta un archivo de INSERT (semilla) en una transacción\n"
    "  --salir               termina tras preparar la base, sin escuchar\n"
    "  --conexiones N        conexiones con la base (por defecto 8)\n"
    "  --limite-sentencia S  segundos que puede durar una sentencia (por defecto 30)\n"
    "  --maximo-respuesta B  bytes de filas por respuesta (por defecto 67108864)\n"
    "  --maximo-texto B      texto más largo que una sentencia puede formar, SQLite (262144)\n"
    "  --por-cliente N       conexiones HTTP a la vez desde una dirección (por defecto 64)\n"
    "  --inactividad S       segundos que una conexión HTTP puede callar (por defecto 10)\n";

int tuberiaSenal[2] = {-1, -1};

// Only async-signal-safe work here: the main thread wakes up and stops the server.
void AlRecibirSenal(int) {
  const char c = 's';
  const ssize_t r = write(tuberiaSenal[1], &c, 1);
  (void)r;
}

std::string LeerArchivo(const std::string& nombre) {
  std::ifstream f(nombre, std::ios::binary);
  if (!f) throw ExcepcionES("No se pudo abrir " + nombre);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A whole number from 1 to `maximo`, or an error naming the option.
int Positivo(const std::string& opcion, const std::string& texto, int maximo) {
  std::int32_t v = 0;
  if (!TextoAEnteroOk(texto, v) || v < 1 || v > maximo) {
    throw Excepcion("valor no válido para " + opcion + ": '" + texto + "' (de 1 a " +
                    IntATexto(maximo) + ")");
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  // Whichever thread takes SIGTERM or SIGINT, the handler only wakes the main thread.
  if (pipe(tuberiaSenal) != 0) return 1;
  struct sigaction accion {};
  accion.sa_handler = AlRecibirSenal;
  sigemptyset(&accion.sa_mask);
  sigaction(SIGINT, &accion, nullptr);
  sigaction(SIGTERM, &accion, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::string sqlite = "veltra_parques.db", postgres;
  TOpcionesServidor opciones;
  bool crear = false, salir = false;
  std::vector<std::string> semillas;
  TLimitesMotor limites;
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      const auto valor = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw Excepcion("falta el valor de " + a);
        return args[++i];
      };
      if (a == "--sqlite") {
        sqlite = valor();
      } else if (a == "--postgres") {
        postgres = valor();
      } else if (a == "--direccion") {
        opciones.direccion = valor();
      } else if (a == "--puerto") {
        opciones.puerto = TextoAEntero(valor());
      } else if (a == "--conexiones") {
        limites.conexiones = Positivo(a, valor(), 1024);
      } else if (a == "--limite-sentencia") {
        limites.sentencia = std::chrono::seconds(Positivo(a, valor(), 86400));
      } else if (a == "--maximo-respuesta") {
        limites.maximoRespuesta = static_cast<std::size_t>(Positivo(a, valor(), 1 << 30));
      } else if (a == "--maximo-texto") {
        limites.maximoTexto = Positivo(a, valor(), 1 << 30);
      } else if (a == "--por-cliente") {
        opciones.conexionesPorCliente = static_cast<unsigned>(Positivo(a, valor(), 65535));
      } else if (a == "--inactividad") {
        opciones.inactividad = static_cast<unsigned>(Positivo(a, valor(), 86400));
      } else if (a == "--crear-esquema") {
        crear = true;
      } else if (a == "--cargar") {
        semillas.push_back(valor());
      } else if (a == "--salir") {
        salir = true;
      } else if (a == "--ayuda" || a == "-h" || a == "--help") {
        std::cout << kUso;
        return 0;
      } else {
        throw Excepcion("opción desconocida: " + a + "\n" + kUso);
      }
    }

    const std::unique_ptr<TMotorBD> motor = postgres.empty()
                                                ? CrearMotorSQLite(sqlite, limites)
                                                : CrearMotorPostgres(postgres, limites);
    if (crear) motor->CrearEsquema();
    for (const std::string& s : semillas) motor->CargarSemilla(LeerArchivo(s));
    if (salir) return 0;

    TServidorPasarela servidor(*motor, opciones);
    servidor.Iniciar();
    std::cout << "veltra_pasarela escuchando en " << servidor.direccion() << ":"
              << IntATexto(servidor.puerto()) << std::endl;
    char c = 0;
    while (read(tuberiaSenal[0], &c, 1) < 0 && errno == EINTR) {
    }
    // The requests in progress end within the statement deadline; should one not (a function
    // call the engine cannot interrupt), the process leaves without it: every answered statement
    // is already committed.
    std::promise<void> hecho;
    std::future<void> detenida = hecho.get_future();
    std::thread parar([&] {
      servidor.Detener();
      hecho.set_value();
    });
    if (detenida.wait_for(limites.sentencia + std::chrono::seconds(2)) !=
        std::future_status::ready) {
      std::cerr << "veltra_pasarela detenida sin esperar a las sentencias en curso" << std::endl;
      std::_Exit(0);
    }
    parar.join();
    std::cerr << "veltra_pasarela detenida" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "veltra_pasarela: " << e.what() << std::endl;
    return 1;
  }
}
