/*
 * Checks the farm importer: cleaning a power curve into one the aerodynamic model accepts, reading
 * layouts from CSV with UTM or latitude/longitude columns and from YAML with an included turbine
 * file, building the theoretical model from the result, and each refusal with its file, line and
 * column. The fixture gives each test a fresh folder under the temp directory, where Archivo
 * writes inputs. LeerParque reads options that point at those files, and ModeloTeoricoDe turns
 * what it returns into a model that can simulate.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "errores.h"
#include "ucurvasaeros.h"
#include "uimportar_parque.h"
#include "uparques_modeloteorico.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::ThrowsMessage;

std::string LeerTexto(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class ImportarParquePrueba : public testing::Test {
 protected:
  // Each process gets its own folder, emptied first of whatever an earlier run with the same id
  // left.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("veltra_importar_parque_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Archivo(const std::string& nombre, const std::string& texto) {
    const fs::path p = dir_ / nombre;
    // The temporary stream is flushed and closed at the end of the statement, so the file is whole
    // when its path is returned.
    std::ofstream(p, std::ios::binary) << texto;
    return p.string();
  }
  fs::path dir_;
};

const char* const kCurva =
    "wind_speed_ms,power_kw,ct\n3,0,0\n4,66,0.8\n5,154,0.8\n6,282,0.8\n7,460,0.8\n8,696,0.8\n"
    "9,996,0.7\n10,1341,0.7\n11,1661,0.6\n12,1866,0.5\n13,1958,0.4\n14,1988,0.3\n15,2000,0.3\n"
    "25,2000,0.1\n";

TEST(LimpiarCurva, CasosDeVelocidades) {
  // Speeds and powers in MW as handed to LimpiarCurva, the curve it should return, and, when it
  // must refuse, the exact message.
  struct Caso {
    const char* nombre;
    std::vector<double> v, p;
    std::vector<double> v_limpia, p_limpia;
    const char* error;
  };
  const Caso casos[] = {
      {"parada con velocidad repetida",
       {3, 10, 25, 25, 30},
       {0, 1, 2, 0, 0},
       {3, 10, 25, 25, 30},
       {0, 1, 2, 0, 0},
       nullptr},
      {"escalón a media curva",
       {3, 10, 10, 25},
       {0, 1, 1.5, 2},
       {3, 10, 10, 25},
       {0, 1, 1.5, 2},
       nullptr},
      {"punto repetido igual", {3, 10, 10, 25}, {0, 1, 1, 2}, {3, 10, 25}, {0, 1, 2}, nullptr},
      {"potencia negativa", {1, 3, 10}, {-0.005, 0, 1}, {1, 3, 10}, {0, 0, 1}, nullptr},
      {"descendente",
       {3, 10, 9},
       {0, 1, 2},
       {},
       {},
       "c.csv, línea 4: las velocidades deben crecer (9 después de 10)"},
      {"unidad equivocada",
       {3, 10},
       {0, 2000},
       {},
       {},
       "c.csv, línea 3: potencia de 2000 MW: ¿unidad equivocada?"},
      // One point in the window of the model's logistic fit (three between start and plateau):
      // the fit has no line to draw, and the model refuses the curve; the message says where.
      {"curva gruesa",
       {3, 4, 10, 15, 25},
       {0, 0.066, 1.5, 2, 2},
       {},
       {},
       "c.csv: el modelo no acepta la curva: ajusta su curva S con las velocidades de 5.1 m/s "
       "(arranque 4 m/s + 1.1) a 13.5 m/s (90 % de la velocidad de potencia máxima, 15 m/s) sin "
       "incluirla, y la curva tiene ahí una sola velocidad: añada puntos en ese tramo"},
      {"curva de cinco puntos con dos en la ventana",
       {3, 5, 7, 9, 14},
       {0, 0.2, 0.8, 1.5, 2},
       {3, 5, 7, 9, 14},
       {0, 0.2, 0.8, 1.5, 2},
       nullptr},
      {"un solo punto",
       {3, 3},
       {1, 1},
       {},
       {},
       "c.csv: la curva necesita al menos dos velocidades distintas"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::vector<std::int64_t> lineas;
    // Data lines start at 2, below the header, so the value at index k is on line k + 2.
    for (std::size_t k = 0; k < c.v.size(); ++k) lineas.push_back(static_cast<std::int64_t>(k) + 2);
    std::vector<std::string> supuestos;
    // A refusal must carry exactly the expected message; nothing is returned to check.
    if (c.error != nullptr) {
      EXPECT_THAT([&] { (void)LimpiarCurva("c.csv", c.v, c.p, lineas, supuestos); },
                  ThrowsMessage<Excepcion>(c.error));
      continue;
    }
    const TCurvaImportada r = LimpiarCurva("c.csv", c.v, c.p, lineas, supuestos);
    EXPECT_EQ(r.v, c.v_limpia);
    EXPECT_EQ(r.p, c.p_limpia);
    // What the importer hands on, the model takes.
    EXPECT_NO_THROW(TCurvaAerogen(1, "x", 80, TVectR(r.v), TVectR(r.p)));
  }
}

// Semicolon layout with units in the x and y headers, zone 21 band H given, and a mast 1000 m west
// of A1.
TEST_F(ImportarParquePrueba, DisposicionUTMCurvaYModelo) {
  TOpcionesParque o;
  o.disposicion = Archivo(
      "d.csv", "Name;X (m);Y [m]\nA1;600000;6200000\nA2;600500;6200000\nA3;601000;6200100\n");
  o.curva = Archivo("c.csv", kCurva);
  o.huso = "21H";
  o.diametro = 80;
  o.mastil = "599000,6200000";
  o.central = 7;
  o.potencia_autorizada_mw = 5;
  const TParqueImportado p = LeerParque(o);
  // The file holds no farm name, and the farm takes the layout file's stem.
  EXPECT_EQ(p.nombre, "d");
  EXPECT_EQ(p.huso, 21);
  EXPECT_EQ(p.zona, 'H');
  ASSERT_EQ(p.molinos.size(), 3U);
  EXPECT_EQ(p.molinos[2].nombre, "A3");
  EXPECT_EQ(p.molinos[2].xe, 601000);
  ASSERT_EQ(p.curva.p.size(), 14U);
  EXPECT_NEAR(p.curva.p[1], 0.066, 1e-15);
  EXPECT_EQ(p.curva.v.back(), 25);
  // Three turbines of 2 MW give 6 MW nominal, while the authorised 5 MW is kept as given.
  EXPECT_EQ(p.potencia_nominal_mw, 6);
  EXPECT_EQ(p.potencia_autorizada_mw, 5);
  const auto m = ModeloTeoricoDe(p);
  EXPECT_EQ(m->nid_central, 7);
  // Turbine offsets are measured from the mast: 600000 − 599000 = 1000 m east.
  EXPECT_EQ(m->molinos[0]->posicion.dx, 1000);
  EXPECT_EQ(m->potencia_autorizada_mw, 5);
  EXPECT_EQ(m->potencia_nominal, 6);
  // A farm of three 2 MW turbines gives its power: a strong wind from the west.
  m->PrepararDireccion(270, true);
  NReal pv3_meteo = 0;
  EXPECT_GT(m->Simular(5, PV3(14, DensidadEstandar), DensidadEstandar, pv3_meteo), 3);
}

TEST_F(ImportarParquePrueba, LatitudLongitudPorPROJ) {
  // South of the equator: the southern UTM zone and its band letter.
  TOpcionesParque o;
  o.disposicion = Archivo("d.csv", "turbine,lat,lon\nS1,-34.5,-57.5\nS2,-34.51,-57.5\n");
  o.curva = Archivo("c.csv", kCurva);
  o.diametro = 80;
  const TParqueImportado p = LeerParque(o);
  EXPECT_EQ(p.huso, 21);
  EXPECT_EQ(p.zona, 'H');
  // 57.5° W is half a degree west of the zone's central meridian (57° W): about 46 km at 34.5° S.
  EXPECT_NEAR(p.molinos[0].xe, 454098, 1);
  // A hundredth of a degree of latitude is about 1.1 km of northing.
  EXPECT_NEAR(p.molinos[0].yn - p.molinos[1].yn, 1109, 2);
  // With no mast given, the mast is placed at the first turbine.
  EXPECT_EQ(p.mastil_xe, p.molinos[0].xe);
  EXPECT_THAT(p.supuestos, testing::Contains(HasSubstr("pasadas a UTM huso 21 sur")));
  // A mast with its latitude and longitude swapped lands an ocean away, and is refused.
  o.mastil = "-57.5,-34.5";
  EXPECT_THAT([&] { (void)LeerParque(o); },
              ThrowsMessage<Excepcion>(HasSubstr("el mástil («-57.5,-34.5») está a ")));
  // A mast a hundredth of a degree north of S1 sits about 1109 m north of it.
  o.mastil = "-34.49,-57.5";
  EXPECT_NEAR(LeerParque(o).mastil_yn - p.molinos[0].yn, 1109, 2);
}

TEST_F(ImportarParquePrueba, WindIOConTurbinaIncluida) {
  // The turbine file gives power in W and its own rotor diameter, so no diameter option is set.
  Archivo("turbina.yaml",
          "name: Prueba 2MW\n"
          "hub_height: 80\n"
          "rotor_diameter: 90.0\n"
          "performance:\n"
          "  power_curve:\n"
          "    power_wind_speeds: [3, 10, 25, 25]\n"
          "    power_values: [0, 1.5e6, 2.0e6, 0]\n");
  TOpcionesParque o;
  o.disposicion = Archivo("granja.yaml",
                          "name: Granja\n"
                          "wind_farm:\n"
                          "  layouts:\n"
                          "    - coordinates:\n"
                          "        x: [500000, 500600]\n"
                          "        y: [4000000, 4000000]\n"
                          "  turbine: !include turbina.yaml\n");
  o.huso = "30";
  const TParqueImportado p = LeerParque(o);
  EXPECT_EQ(p.nombre, "Granja");
  EXPECT_EQ(p.molinos.size(), 2U);
  EXPECT_EQ(p.curva.modelo, "Prueba 2MW");
  EXPECT_EQ(p.curva.diametro, 90);
  EXPECT_EQ(p.curva.v, (std::vector<double>{3, 10, 25, 25}));
  EXPECT_EQ(p.curva.p, (std::vector<double>{0, 1.5, 2, 0}));
  // No authorised power is given, and it comes out as 4 MW, two turbines at 2 MW each.
  EXPECT_EQ(p.potencia_autorizada_mw, 4);
  EXPECT_EQ(ModeloTeoricoDe(p)->n_molinos(), 2);

  // Only files of the farm file's folder or below: not by a path that climbs out, an absolute
  // one, or a link that leads out.
  const std::string d = dir_.string();
  fs::create_directories(d + "/sub");
  const std::string granja = LeerTexto(o.disposicion);
  std::ofstream(d + "/sub/ok.yaml") << LeerTexto(d + "/turbina.yaml");
  fs::create_symlink(d + "/turbina.yaml", d + "/sub/enlace.yaml");
  for (const std::string& incluido : {std::string("../turbina.yaml"), d + "/turbina.yaml",
                                      std::string("/etc/passwd"), std::string("enlace.yaml")}) {
    SCOPED_TRACE(incluido);
    std::string texto = granja;
    texto.replace(texto.find("turbina.yaml"), 12, incluido);
    std::ofstream(d + "/sub/granja.yaml") << texto;
    o.disposicion = d + "/sub/granja.yaml";
    EXPECT_THAT([&] { (void)LeerParque(o); },
                ThrowsMessage<Excepcion>(AllOf(HasSubstr("granja.yaml, línea 7, columna 12"),
                                               HasSubstr("está fuera de la carpeta"))));
  }
  std::string texto = granja;
  // A relative path that stays inside the folder is accepted, and the turbine is read from it.
  texto.replace(texto.find("turbina.yaml"), 12, "./ok.yaml");
  std::ofstream(d + "/sub/granja.yaml") << texto;
  EXPECT_EQ(LeerParque(o).curva.diametro, 90);
}

TEST_F(ImportarParquePrueba, EntradasMalas) {
  struct Caso {
    const char* nombre;
    const char* disposicion;
    const char* texto;
    const char* huso;
    const char* mensaje;
  };
  // Worked numbers: 3.7 and 3.69 are 0.01 m apart, under 40 m, half the 80 m rotor; 600 and 600.5
  // are 0.5 m apart; 1e308 is beyond 0 to 10000000 m. YAML errors point to the line and column of
  // the offending element.
  const Caso casos[] = {
      {"sin huso", "d.csv", "name,x,y\nA,1,2\n", "",
       "d.csv: coordenadas x/y: indique su huso UTM con --huso"},
      {"sin coordenadas", "d.csv", "name,este\nA,1\n", "30",
       "d.csv, línea 1: no encuentro columnas x/y ni latitud/longitud"},
      {"coordenada vacía", "d.csv", "name,x,y\nA,1,2\nB,,3\n", "30",
       "d.csv, línea 3, columna 2 «x»: falta la coordenada"},
      {"coordenada mala", "d.csv", "name,x,y\nA,1,2\nB,uno,3\n", "30",
       "d.csv, línea 3, columna 2 «x»: no es un número: «uno»"},
      {"latitud imposible", "d.csv", "name,lat,lon\nA,95,2\n", "",
       "d.csv, línea 2, columna 2 «lat»: latitud fuera de la cuadrícula UTM"},
      {"mismo sitio", "d.csv", "name,x,y\nA,1,2\nB,1,2\n", "30",
       "los molinos «A» y «B» están en el mismo sitio"},
      {"sin molinos", "d.csv", "name,x,y\n", "30", "d.csv, línea 2: no hay molinos"},
      {"x/y en grados", "d.csv", "name,x,y\nA,3.7,40.4\nB,3.69,40.4\nC,3.68,40.4\n", "30",
       "d.csv: los molinos «A» y «B» están a 0.01 m, menos de medio diámetro de rotor (40 m): "
       "¿coordenadas en grados o en km?"},
      {"x/y negativas", "d.csv", "name,x,y\nA,-3.7,40.4\n", "30",
       "d.csv, línea 2, columna 2 «x»: coordenada UTM fuera de 0 a 10000000 m (¿grados? --lat y "
       "--lon para grados): -3.7"},
      {"y enorme", "d.csv", "name,x,y\nA,500000,4000000\nB,500500,1e308\n", "30",
       "d.csv, línea 3, columna 3 «y»: coordenada UTM fuera de 0 a 10000000 m"},
      {"YAML x enorme", "g.yaml",
       "wind_farm:\n  layouts:\n    - coordinates:\n        x: [500000, 1e308]\n        y: [1, "
       "2]\n",
       "30", "g.yaml, línea 4, columna 21: coordenada UTM fuera de 0 a 10000000 m"},
      {"YAML y negativa", "g.yaml",
       "wind_farm:\n  layouts:\n    - coordinates:\n        x: [500000, 500500]\n"
       "        y: [4000000,\n            -4000000]\n",
       "30", "g.yaml, línea 6, columna 13: coordenada UTM fuera de 0 a 10000000 m"},
      {"x e y intercambiadas", "d.csv", "name,x,y\nA,6151447,423974\nB,6150891,424042\n", "32",
       "d.csv: la x (6151447) parece un norte y la y (423974) un este: ¿columnas intercambiadas?"},
      {"x/y en km", "g.yaml",
       "wind_farm:\n  layouts:\n    - coordinates:\n        x: [600, 600.5]\n        y: [6200, "
       "6200]\n",
       "30", "g.yaml: los molinos «1» y «2» están a 0.5 m"},
      {"huso malo", "d.csv", "name,x,y\nA,1,2\n", "61N", "Huso UTM no válido: «61N»"},
      {"YAML mal formado", "g.yaml", "wind_farm:\n  layouts: [\n", "30",
       "g.yaml, línea 3, columna 1: "},
      {"YAML sin coordenadas", "g.yaml", "wind_farm:\n  layouts:\n    - nada: 1\n", "30",
       "g.yaml, línea 3, columna 7: falta «coordinates»"},
      {"YAML número malo", "g.yaml",
       "wind_farm:\n  layouts:\n    - coordinates:\n        x: [1, dos]\n        y: [1, 2]\n", "30",
       "g.yaml, línea 4, columna 16: no es un número: «dos»"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TOpcionesParque o;
    o.disposicion = Archivo(c.disposicion, c.texto);
    o.curva = Archivo("c.csv", kCurva);
    o.huso = c.huso;
    o.diametro = 80;
    EXPECT_THAT([&] { (void)LeerParque(o); }, ThrowsMessage<Excepcion>(HasSubstr(c.mensaje)));
  }
  // A CSV curve carries no diameter, and none is given here.
  TOpcionesParque o;
  o.disposicion = Archivo("d.csv", "name,x,y\nA,1,2\n");
  o.huso = "30";
  o.curva = Archivo("c.csv", "speed,power\n3,0\n10,1\n");
  EXPECT_THAT([&] { (void)LeerParque(o); },
              ThrowsMessage<Excepcion>("Falta el diámetro del rotor (--diametro)"));
  // A diameter given wrong is not a diameter missing.
  for (const double d : {-80.0, std::numeric_limits<double>::infinity()}) {
    o.diametro = d;
    EXPECT_THAT([&] { (void)LeerParque(o); },
                ThrowsMessage<Excepcion>(HasSubstr("Diámetro de rotor no válido (--diametro)")));
  }
  o.diametro = 0;
  // A curve in % of the rating says nothing of the rating: refused rather than read as kW.
  o.diametro = 80;
  o.curva = Archivo("c.csv", "speed,power (%)\n3,0\n5,10\n6,20\n7,35\n8,50\n10,80\n12,100\n");
  EXPECT_THAT(
      [&] { (void)LeerParque(o); },
      ThrowsMessage<Excepcion>(HasSubstr("c.csv, línea 1: una curva en % no dice la potencia")));
  o.diametro = 0;
  o.curva = Archivo("c.csv", "speed,power (kW)\n3,0\n10,x\n");
  EXPECT_THAT([&] { (void)LeerParque(o); },
              ThrowsMessage<Excepcion>(
                  HasSubstr("c.csv, línea 3, columna 2 «power (kW)»: no es un número")));
}

}  // namespace
