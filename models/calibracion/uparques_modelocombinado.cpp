#include "uparques_modelocombinado.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "archivoatomico.h"
#include "errores.h"
#include "formatos.h"
#include "math01.h"
#include "numtext.h"
#include "ubloquestexto.h"
#include "ucurvasaeros.h"
#include "uparalelo.h"

std::unique_ptr<TParque_ModeloCombinado> TParque_ModeloCombinado::CrearDesdeCalibrador(
    const std::string& nombre_clp, std::ostream& salida) {
  std::unique_ptr<TParque_ModeloCombinado> m(new TParque_ModeloCombinado());
  m->FijarSalida(salida);
  std::ifstream f(nombre_clp, std::ios::binary);
  if (!f) throw ExcepcionES("No se puede abrir el archivo " + nombre_clp);
  m->LeerTexto(f, nombre_clp, {});
  f.close();
  m->ConstruirCorreccion();
  return m;
}

std::unique_ptr<TParque_ModeloCombinado> TParque_ModeloCombinado::CrearDesdeCalibrador(
    const std::string& nombre_clp) {
  return CrearDesdeCalibrador(nombre_clp, std::cout);
}

std::unique_ptr<TParque_ModeloCombinado> TParque_ModeloCombinado::CrearDesdeArchivoMC(
    const std::string& nombre_pmc) {
  std::ifstream f(nombre_pmc, std::ios::binary);
  if (!f) throw ExcepcionES("No se puede abrir el archivo " + nombre_pmc);
  return CrearDesdeTextoMC(f, nombre_pmc);
}

std::unique_ptr<TParque_ModeloCombinado> TParque_ModeloCombinado::CrearDesdeTextoMC(
    std::istream& f, const std::string& nombre_pmc) {
  std::unique_ptr<TParque_ModeloCombinado> m(new TParque_ModeloCombinado());
  m->LeerTexto(f, nombre_pmc, [&](TLectorBloques& lector) {
    TMatR C(lector);
    // PotenciaMC indexes it by the empirical model's sectors and bins.
    const int NS = m->modelo_empirico->NSectores();
    const int NB = m->modelo_empirico->NBins();
    bool ok = C.n_filas() == NS && C.n_columnas() == NB;
    for (int i = 1; ok && i <= NS; ++i) ok = C.fila(i).n() == NB;
    if (!ok) {
      lector.EnLinea([&] {
        throw ExcepcionES("Matriz de corrección de " + IntATexto(C.n_filas()) + " x " +
                          IntATexto(C.n_columnas()) + " y el modelo empírico tiene " +
                          IntATexto(NS) + " sectores y " + IntATexto(NB) + " bins");
      });
    }
    m->correccion = std::move(C);
  });
  return m;
}

void TParque_ModeloCombinado::GuardarMC(const std::string& nombre_pmc) const {
  std::string texto = Texto();
  std::ostringstream s;
  {
    const TFormatosNeutros neutros;
    correccion.guardar(s);
  }
  texto += std::move(s).str();
  GrabarArchivoAtomico(nombre_pmc, texto);
}

void TParque_ModeloCombinado::ConstruirCorreccion() {
  TParque_ModeloTeorico& mt = *modelo_teorico;
  const TParque_ModeloEmpirico& me = *modelo_empirico;
  const int NS = me.NSectores();
  const int NB = me.NBins();
  const NReal PAut = mt.potencia_autorizada_mw;
  // 1. every correction starts at 1, the table of empirical-to-theoretical ratios empty.
  TMatR cocientes(NS, NB);
  correccion = TMatR(NS, NB);
  for (int r = 1; r <= NS; ++r) {
    for (int b = 1; b <= NB; ++b) correccion.poner(r, b, 1.0);
  }
  // 2. the sectors are independent: computed on every thread, each with its own copy of the
  // theoretical model, then reported in order.
  std::ostream& salida = Salida();
  struct TCociente {
    bool hay = false;
    NReal valor = 0;
  };
  std::vector<std::vector<TCociente>> por_sector(static_cast<std::size_t>(NS));
  TPorHilo<TParque_ModeloTeorico> modelos([&mt] { return TParque_ModeloTeorico::CrearCopia(mt); });
  std::vector<std::exception_ptr> errores;
  ParaCadaIndice(
      NS,
      [&](int j, int hilo) {
        const int r = j + 1;
        TParque_ModeloTeorico& m = modelos[hilo];
        std::vector<TCociente>& fila = por_sector[static_cast<std::size_t>(j)];
        fila.assign(static_cast<std::size_t>(NB) + 1, TCociente{});
        const NReal theta = me.AnguloSector(r);
        m.PrepararDireccion(theta, false);
        for (int b = 1; b <= NB; ++b) {
          if (me.cnt_bin.elemento(r, b) < MinMuestrasCelda) continue;
          const NReal x = me.Pv3Medio.elemento(b);
          NReal peso = 0;
          const NReal P_emp = me.PotenciaBinada(DensidadEstandar, x, theta, peso);
          bool convergido = false;
          NReal pv3_meteo = 0, pv3_libre = 0;
          const NReal P_teo =
              m.SimularDesdeAnemometro(PAut, x, DensidadEstandar, convergido, pv3_meteo, pv3_libre);
          if (std::fabs(P_teo) > MinPotenciaCelda) {
            fila[static_cast<std::size_t>(b)] = {true, P_emp / P_teo};
          }
        }
      },
      errores);
  for (int r = 1; r <= NS; ++r) {
    salida << "kAng: " << IntATexto(r) << " **********************\n";
    if (errores[static_cast<std::size_t>(r - 1)]) {
      salida.flush();
      std::rethrow_exception(errores[static_cast<std::size_t>(r - 1)]);
    }
    std::string linea;
    for (int b = 1; b <= NB; ++b) {
      linea += IntATexto(b) + ", ";
      const TCociente& q = por_sector[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(b)];
      if (q.hay) cocientes.poner(r, b, q.valor);
    }
    salida << linea << "\n";
    salida.flush();
  }
  // The model itself is left in the last sector's direction, as when it computed them all.
  if (NS > 0) mt.PrepararDireccion(me.AnguloSector(NS), false);
  // 3. cells without a ratio are smoothed in from their neighbours.
  NReal cambio = 0;
  int barridos = 0;
  RellenarHuecos(correccion, cocientes, cambio, barridos, salida);
}

void TParque_ModeloCombinado::PotenciaMC(NReal cgm, NReal rho, NReal dir, NReal v,
                                         NReal& p_con_consigna, NReal& p_sin_consigna) {
  PotenciaMC(*modelo_teorico, cgm, rho, dir, v, p_con_consigna, p_sin_consigna);
}

void TParque_ModeloCombinado::PotenciaMC(TParque_ModeloTeorico& mt, NReal cgm, NReal rho, NReal dir,
                                         NReal v, NReal& p_con_consigna,
                                         NReal& p_sin_consigna) const {
  Corregir(PasoTeorico(mt, cgm, rho, dir, v), mt.potencia_autorizada_mw, dir, p_con_consigna,
           p_sin_consigna);
}

TPasoTeorico TParque_ModeloCombinado::PasoTeorico(TParque_ModeloTeorico& mt, NReal cgm, NReal rho,
                                                  NReal dir, NReal v) {
  const NReal PAut = mt.potencia_autorizada_mw;
  TPasoTeorico r;
  // 1.-2. the station's extracted power, and the theoretical model turned to the direction.
  const NReal pv3 = PV3(v, rho);
  mt.PrepararDireccion(dir, false);
  // A calm station yields no free-stream or station density to correct with.
  if (pv3 < 1e-10) {
    r.calma = true;
    return r;
  }
  bool convergido = false;
  NReal pv3_meteo_simulado = 0, pv3_libre = 0;
  if (cgm >= 0.99 * PAut) {
    // 3. not curtailed: this computation is itself the uncurtailed one.
    r.P_a = mt.SimularDesdeAnemometro(cgm, pv3, rho, convergido, pv3_meteo_simulado, pv3_libre);
    r.P_b = r.P_a;
    r.d = pv3_meteo_simulado;
  } else {
    // 4. curtailed: the station reading the farm would have given without the set-point.
    r.P_a = mt.SimularDesdeAnemometro(cgm, pv3, rho, convergido, pv3_meteo_simulado, pv3_libre);
    // Its first pass, made without the limit, is often this very computation.
    if (!mt.RepetirPrimeraPasada(PAut, pv3_libre, rho, r.P_b, r.d)) {
      r.P_b = mt.Simular(PAut, pv3_libre, rho, r.d);
    }
  }
  return r;
}

void TParque_ModeloCombinado::Corregir(const TPasoTeorico& paso, NReal PAut, NReal dir,
                                       NReal& p_con_consigna, NReal& p_sin_consigna) const {
  if (paso.calma) {
    p_con_consigna = 0;
    p_sin_consigna = 0;
    return;
  }
  const TParque_ModeloEmpirico& me = *modelo_empirico;
  const NReal P_a = paso.P_a, P_b = paso.P_b, d = paso.d;
  // 5. the two sectors either side of the direction, with their weights.
  int k1 = 0, k2 = 0;
  NReal w1 = 0, w2 = 0;
  me.PesosSector(dir, k1, k2, w1, w2);
  // 6. where the simulated station reading falls among the empirical model's bin centres.
  const TMatR& C = correccion;
  const int NB = C.n_columnas();
  const NReal x = me.Pv3Medio.inv_interpol(d);
  // 7. the correction: linear between bin centres, flat beyond the end ones, blended by sector.
  NReal F = 0;
  if (x <= 1) {
    F = w1 * C.elemento(k1, 1) + w2 * C.elemento(k2, 1);
  } else if (x < NB) {
    const int j = TruncToInt(x);
    const NReal t = x - j;
    F = w1 * (C.elemento(k1, j) * (1 - t) + C.elemento(k1, j + 1) * t) +
        w2 * (C.elemento(k2, j) * (1 - t) + C.elemento(k2, j + 1) * t);
  } else {
    F = w1 * C.elemento(k1, NB) + w2 * C.elemento(k2, NB);
  }
  // 8. both powers corrected, capped at the authorised power.
  p_con_consigna = P_a * F < PAut ? P_a * F : PAut;
  p_sin_consigna = P_b * F < PAut ? P_b * F : PAut;
}
