// The desktop program: the user's formats, the working folders and the gateway, then the window.
#include <QApplication>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "carpetas.h"
#include "formatos.h"
#include "uComandosVentana.h"
#include "uDezodudurAraRIVO.h"
#include "uFormatosQt.h"
#include "uopcioneslinea.h"
#include "upasosteoricos.h"
#include "urosx.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Qt switched the C library to the user's locale; every number text goes through our own
  // settings, so the C library stays neutral.
  std::setlocale(LC_NUMERIC, "C");
  // Progress lines appear while a command holds the window.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication::setApplicationName(QStringLiteral("modelado_ro"));

  // Qt took its own options (-platform, -style, ...) out of argv; the rest are ours.
  CLI::App linea("", "modelado_ro_gui");
  PrepararLinea(linea, "Modelado de parques eólicos: ventana principal.");
  std::string raiz, basura, pasarela, captura;
  bool demo = false, simular = false;
  linea.add_option("--raiz", raiz, "carpeta raíz de trabajo (por omisión VELTRA_MODELADO_RO)")
      ->type_name("CARPETA")
      ->group("Opciones");
  linea
      .add_option("--basura", basura,
                  "carpeta de copias de diagnóstico (por omisión VELTRA_BASURA)")
      ->type_name("CARPETA")
      ->group("Opciones");
  linea
      .add_option("--pasarela", pasarela,
                  "pasarela SQL, host o host:puerto (por omisión VELTRA_PASARELA)")
      ->type_name("HOST[:PUERTO]")
      ->group("Opciones");
  linea
      .add_option("--captura", captura, "guarda una imagen PNG de la ventana al abrirse y termina")
      ->type_name("ARCHIVO")
      ->group("Opciones");
  linea
      .add_flag("--demo", demo, "abre con el parque de demostración incorporado como modelo actual")
      ->group("Opciones");
  linea
      .add_flag("--simular", simular,
                "simula el modelo actual una vez, con las entradas iniciales, al abrirse")
      ->group("Opciones");
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (!AnalizarLinea(linea, args, std::cout)) return 0;
  } catch (const ExcepcionUso& e) {
    std::fprintf(stderr, "modelado_ro_gui: %s (modelado_ro_gui --help)\n", e.what());
    return 2;
  }

  try {
    FijarFormatosInicio(FormatosDelEscritorio());
    if (!raiz.empty()) FijarCarpetaRaiz(raiz);
    if (!basura.empty()) FijarCarpetaBasura(basura);
    // The wake model's passes of one run serve the next ones over the same samples and model.
    FijarCarpetaPasosTeoricos(RutaCarpetaBasura() + "/pasos");
    if (!pasarela.empty()) {
      LeerDestinoPasarela(pasarela);  // a bad value stops here, with its message
      setenv("VELTRA_PASARELA", pasarela.c_str(), 1);
    }
    IniciarCarpetaRaiz();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  int estado = 0;
  try {
    TFormDezodudurAraRIVO ventana;
    if (demo) ventana.Comandos().CargarDemo();
    ventana.show();
    if (simular) {
      QTimer::singleShot(0, &ventana, [&ventana] { ventana.btCalcularClick(); });
    }
    if (!captura.empty()) {
      // Once the window is on screen and laid out, its picture is saved and the program ends.
      const QString archivo = QString::fromStdString(captura);
      QTimer::singleShot(500, &ventana, [&ventana, archivo] {
        if (!ventana.grab().save(archivo)) {
          std::fprintf(stderr, "No se pudo guardar la captura: %s\n",
                       archivo.toLocal8Bit().constData());
          QApplication::exit(1);
          return;
        }
        QApplication::quit();
      });
    }
    estado = QApplication::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return estado;
}
