// The farm database gateway: answers the client's SQL-over-HTTP operations from SQLite or
// PostgreSQL. Prints one line when it is ready and stops on SIGTERM or SIGINT.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "numtext.h"
#include "umotor.h"
#include "uopcioneslinea.h"
#include "uservidor.h"

namespace {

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
  CLI::App linea("", "veltra_pasarela");
  PrepararLinea(linea,
                "Pasarela SQL sobre HTTP de la base de parques, sobre SQLite o PostgreSQL.\n"
                "Escribe una línea cuando está lista y termina con SIGTERM o SIGINT.");
  linea.set_help_flag("-h,--help,--ayuda", "esta ayuda")->group("Opciones");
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
  linea.add_option("--puerto", puerto, "puerto (por defecto 8080; 0 elige uno libre)")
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
  try {
    if (!AnalizarLinea(linea, std::vector<std::string>(argv + 1, argv + argc), std::cout)) return 0;
    if (!puerto.empty() && (!TextoAEnteroOk(puerto, opciones.puerto) || opciones.puerto < 0 ||
                            opciones.puerto > 65535)) {
      throw ExcepcionUso("valor no válido para --puerto: '" + puerto + "'");
    }
  } catch (const ExcepcionUso& e) {
    std::cerr << "veltra_pasarela: " << e.what() << " (veltra_pasarela --help)" << std::endl;
    return 2;
  }
  try {
    const std::unique_ptr<TMotorBD> motor =
        postgres.empty() ? CrearMotorSQLite(sqlite) : CrearMotorPostgres(postgres);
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
    servidor.Detener();
    std::cerr << "veltra_pasarela detenida" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "veltra_pasarela: " << e.what() << std::endl;
    return 1;
  }
}
