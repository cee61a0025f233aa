#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fechas.h"
#include "ucalcrestriccionesoperativas.h"
#include "uresumen_json.h"

// The tables of a restriction or period run also as CSV, each written beside its .xlt as the run
// hands it out, and the periods kept for the run's JSON summary. The command line and the fleet
// write the same files through it.
class TSalidasAbiertas {
 public:
  TSalidasAbiertas();
  TSalidasAbiertas(const TSalidasAbiertas&) = delete;
  TSalidasAbiertas& operator=(const TSalidasAbiertas&) = delete;

  [[nodiscard]] const TReceptorRestricciones* Receptor() const { return &receptor_; }
  // What the summary says (complete once written).
  [[nodiscard]] const TResumenEjecucion& Resumen() const { return resumen_; }

  // Writes the summary, with the inputs described as they are now (after the run read them), and
  // returns its file name.
  std::string Escribir(const std::string& archivo, const std::string& comando, std::int32_t central,
                       TFechaHora desde, TFechaHora hasta,
                       const std::vector<std::pair<const char*, std::string>>& entradas);

 private:
  void Pasada(const TPasadaRestriccion& p);

  TReceptorRestricciones receptor_;
  TResumenEjecucion resumen_;
};
