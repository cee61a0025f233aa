/*
 * Builds, saves and reloads a calibrator, and maps its parameter vectors onto the theoretical
 * model. Each factory sets the models, then calls ReconstruirParametros, which lists one
 * TParametroCalibrable per meteo_etha coefficient plus the loss factor and loads x_mejor from the
 * model. LeerParametros and AplicarParametros then move values between vectors of that length and
 * the model, in that order. Saving goes through Texto, writing the theoretical block then the
 * empirical one, the order LeerTexto reads them.
 */
#include "ucalibrador.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include "archivoatomico.h"
#include "errores.h"
#include "formatos.h"
#include "numtext.h"
#include "ubloquestexto.h"

NReal& TParametroCalibrable::Valor(TParque_ModeloTeorico& modelo) const {
  if (es_factor_perdidas) return modelo.factor_perdidas;
  // indice counts from 0 and meteo_etha from 1: indice 2 reaches coefficient 3.
  if (indice < 0 || indice >= modelo.meteo_etha.n()) {
    throw Excepcion("El coeficiente " + IntATexto(indice + 1) +
                    " de meteo_etha ya no existe en el modelo " + modelo.nombre);
  }
  return modelo.meteo_etha.referencia(indice + 1);
}

TCalibradorParque::TCalibradorParque() : salida_(&std::cout) {}

std::unique_ptr<TCalibradorParque> TCalibradorParque::CrearDesdeSeries(
    std::shared_ptr<TParque_ModeloTeorico> modelo_teorico, int pct_inf, int pct_sup,
    const std::string& archivo_series, std::ostream& salida, bool graficos) {
  if (!modelo_teorico) throw Excepcion("Calibrador sin modelo teórico");
  std::unique_ptr<TCalibradorParque> c(new TCalibradorParque());
  c->salida_ = &salida;
  // Built from the shared pointer before it is moved at the next step; swapping the two would pass
  // an empty pointer.
  c->modelo_empirico = TParque_ModeloEmpirico::CrearDesdeSeries(modelo_teorico, archivo_series,
                                                                pct_inf, pct_sup, salida, graficos);
  c->modelo_teorico = std::move(modelo_teorico);
  // Only once modelo_teorico is set, since it reads the model's coefficients.
  c->ReconstruirParametros();
  return c;
}

std::unique_ptr<TCalibradorParque> TCalibradorParque::CrearDesdeSeries(
    std::shared_ptr<TParque_ModeloTeorico> modelo_teorico, int pct_inf, int pct_sup,
    const std::string& archivo_series) {
  return CrearDesdeSeries(std::move(modelo_teorico), pct_inf, pct_sup, archivo_series, std::cout);
}

void TCalibradorParque::LeerTexto(std::istream& archivo, const std::string& nombre_archivo,
                                  const std::function<void(TLectorBloques&)>& resto) {
  const TFormatosNeutros neutros;
  TLectorBloques lector(archivo, nombre_archivo);
  modelo_teorico = TParque_ModeloTeorico::CrearDesdeTexto(lector);
  modelo_empirico = TParque_ModeloEmpirico::CrearDesdeTexto(lector, modelo_teorico);
  // The combined model uses this to read its correction matrix after the two blocks.
  if (resto) resto(lector);
  if (archivo.bad()) throw ExcepcionES("Error de lectura del archivo " + nombre_archivo);
  // Last, so parametros matches the coefficient count just read.
  ReconstruirParametros();
}

std::unique_ptr<TCalibradorParque> TCalibradorParque::CrearDesdeTexto(
    std::istream& archivo, const std::string& nombre_archivo) {
  std::unique_ptr<TCalibradorParque> c(new TCalibradorParque());
  c->LeerTexto(archivo, nombre_archivo, {});
  return c;
}

std::unique_ptr<TCalibradorParque> TCalibradorParque::CrearDesdeArchivo(const std::string& nombre) {
  // Binary mode: no line-ending translation.
  std::ifstream f(nombre, std::ios::binary);
  if (!f) throw ExcepcionES("No se puede abrir el archivo " + nombre);
  return CrearDesdeTexto(f, nombre);
}

void TCalibradorParque::EscribirTexto(std::ostream& archivo) const {
  // After Liberar the empirical model is null, so writing raises instead.
  if (!modelo_teorico || !modelo_empirico) throw Excepcion("Calibrador liberado");
  const TFormatosNeutros neutros;
  modelo_teorico->EscribirTexto(archivo);
  modelo_empirico->EscribirTexto(archivo);
}

std::string TCalibradorParque::Texto() const {
  std::ostringstream s;
  EscribirTexto(s);
  return std::move(s).str();
}

void TCalibradorParque::GuardarEnArchivo(const std::string& nombre) const {
  GrabarArchivoAtomico(nombre, Texto());
}

void TCalibradorParque::LeerParametros(TDAofNReal& x) const {
  if (x.size() != parametros.size()) {
    throw Excepcion("LeerParametros: se esperaban " + IntATexto(std::ssize(parametros)) +
                    " valores y hay " + IntATexto(std::ssize(x)));
  }
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = parametros[k].Valor(*modelo_teorico);
}

void TCalibradorParque::AplicarParametros(const TDAofNReal& x) {
  if (x.size() != parametros.size()) {
    throw Excepcion("AplicarParametros: se esperaban " + IntATexto(std::ssize(parametros)) +
                    " valores y hay " + IntATexto(std::ssize(x)));
  }
  // Every reference is resolved before any value is written: all or nothing.
  std::vector<NReal*> destinos;
  destinos.reserve(x.size());
  // Valor raises on a vanished coefficient here, before any value is written.
  for (const TParametroCalibrable& p : parametros) destinos.push_back(&p.Valor(*modelo_teorico));
  for (std::size_t k = 0; k < x.size(); ++k) *destinos[k] = x[k];
}

void TCalibradorParque::ReconstruirParametros() {
  // The same order as the model's own list of tunable values: meteo_etha(1..n), factor_perdidas.
  const std::int32_t n = modelo_teorico->meteo_etha.n();
  parametros.clear();
  // With 3 coefficients this gives 4 parameters: x[0..2] for meteo_etha(1..3), x[3] for
  // factor_perdidas; Valor ignores the last entry's indice.
  for (std::int32_t k = 0; k < n; ++k) parametros.push_back({false, k});
  parametros.push_back({true, n});
  // Sized first because LeerParametros raises on a length mismatch.
  x_mejor.assign(parametros.size(), 0.0);
  x_prueba.assign(parametros.size(), 0.0);
  LeerParametros(x_mejor);
}

void TCalibradorParque::Liberar() {
  parametros.clear();
  x_mejor.clear();
  x_prueba.clear();
  // modelo_teorico is kept for its other holders.
  modelo_empirico.reset();
}

void TCalibradorParque::FijarSemillaAleatoria(std::uint64_t semilla) {
  // Storing the seed makes SembrarAleatorio reseed with it on every Calibrar, so each run repeats
  // the same draws.
  semilla_fija_ = semilla;
  generador_.seed(semilla);
}

void TCalibradorParque::FijarFuenteAleatoria(std::function<NReal()> fuente) {
  // A non-empty function replaces the generator in Uniforme; an empty one brings the generator
  // back.
  fuente_ = std::move(fuente);
}
