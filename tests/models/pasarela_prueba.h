#pragma once

// A real gateway server on a free loopback port over a fresh farm database, for the tests of the
// models that live in it. The back end is SQLite in a temporary folder, or PostgreSQL in the
// gateway tests' throwaway cluster (skipped where PostgreSQL is not installed).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/cluster_postgres.h"
#include "numtext.h"
#include "umotor.h"
#include "urosx.h"
#include "uservidor.h"

namespace prueba_modelos {

// Every statement the clients sent, in order, as the back end received it.
class TMotorRegistrado : public TMotorBD {
 public:
  explicit TMotorRegistrado(std::unique_ptr<TMotorBD> base) : base_(std::move(base)) {}

  TResultadoTabla Ejecutar(const std::string& sql) override {
    {
      const std::lock_guard<std::mutex> c(m_);
      sentencias_.push_back(sql);
      for (const std::string& prefijo : prefijos_fallidos_) {
        if (sql.rfind(prefijo, 0) == 0) throw ExcepcionMotor("falla de prueba");
      }
    }
    TResultadoTabla r = base_->Ejecutar(sql);
    const std::lock_guard<std::mutex> c(m_);
    if (alterar_) alterar_(sql, r);
    return r;
  }
  // Every answer passes through `alterar` before it goes out: a gateway that answers wrong.
  void AlterarRespuestas(std::function<void(const std::string&, TResultadoTabla&)> alterar) {
    const std::lock_guard<std::mutex> c(m_);
    alterar_ = std::move(alterar);
  }
  // Each statement of the batch is recorded as a single one would be. A failing one makes the
  // real back end run the batch up to it and then fail (a NOT NULL violation), so what it undoes
  // is the engine's own doing; the message is the usual one of the tests.
  void EjecutarLote(const std::vector<std::string>& sentencias) override {
    std::vector<std::string> hasta_la_falla;
    std::size_t falla = 0;
    {
      const std::lock_guard<std::mutex> c(m_);
      for (std::size_t i = 0; i < sentencias.size() && falla == 0; ++i) {
        sentencias_.push_back(sentencias[i]);
        hasta_la_falla.push_back(sentencias[i]);
        for (const std::string& prefijo : prefijos_fallidos_) {
          if (sentencias[i].rfind(prefijo, 0) == 0) falla = i + 1;
        }
      }
    }
    if (falla == 0) {
      base_->EjecutarLote(sentencias);
      return;
    }
    hasta_la_falla.back() =
        "INSERT INTO modelo_teorico_etha_molinos (nid_modelo, nid_molino) VALUES (NULL, NULL)";
    try {
      base_->EjecutarLote(hasta_la_falla);
    } catch (const ExcepcionMotor&) {
      throw ExcepcionMotor(MensajeSentenciaDeLote(falla, sentencias.size(), "falla de prueba"));
    }
    throw ExcepcionMotor("la sentencia que debía fallar no falló");
  }
  // Statements that start with `prefijo` fail from now on (an empty text: none does).
  void FallarSentencias(const std::string& prefijo) {
    FallarSentencias(prefijo.empty() ? std::vector<std::string>{} : std::vector{prefijo});
  }
  void FallarSentencias(std::vector<std::string> prefijos) {
    const std::lock_guard<std::mutex> c(m_);
    prefijos_fallidos_ = std::move(prefijos);
  }
  std::int64_t SiguienteNid(const std::string& tabla) override {
    {
      const std::lock_guard<std::mutex> c(m_);
      sentencias_.push_back("next_nid " + tabla);
    }
    return base_->SiguienteNid(tabla);
  }
  void CrearEsquema() override { base_->CrearEsquema(); }
  void CargarSemilla(const std::string& texto) override { base_->CargarSemilla(texto); }

  std::vector<std::string> Sentencias() {
    const std::lock_guard<std::mutex> c(m_);
    return sentencias_;
  }
  void OlvidarSentencias() {
    const std::lock_guard<std::mutex> c(m_);
    sentencias_.clear();
  }
  // The first column of every row of a statement run straight on the database.
  std::vector<std::string> Columna(const std::string& sql) {
    std::vector<std::string> r;
    for (const auto& fila : base_->Ejecutar(sql).filas) r.push_back(fila.at(0));
    return r;
  }

 private:
  std::unique_ptr<TMotorBD> base_;
  std::mutex m_;
  std::vector<std::string> sentencias_;
  std::vector<std::string> prefijos_fallidos_;
  std::function<void(const std::string&, TResultadoTabla&)> alterar_;
};

// The back ends the suites run over.
inline std::vector<std::string> MotoresDePrueba() { return {"sqlite", "postgres"}; }

// Fixture: a gateway over an empty farm database of the back end named by the parameter.
class BaseDePrueba : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::unique_ptr<TMotorBD> base;
    if (GetParam() == "sqlite") {
      base = CrearMotorSQLite(carpeta_.ruta() + "/parques.db");
    } else {
      const auto nueva = prueba::EntornoPostgres::NuevaBase();
      if (nueva.omitir) GTEST_SKIP() << nueva.motivo;
      ASSERT_FALSE(nueva.conexion.empty()) << nueva.motivo;
      base = CrearMotorPostgres(nueva.conexion);
    }
    ASSERT_NE(base, nullptr);
    motor_ = std::make_unique<TMotorRegistrado>(std::move(base));
    motor_->CrearEsquema();
    TOpcionesServidor op;
    op.puerto = 0;
    op.registro = [](const std::string&) {};
    servidor_ = std::make_unique<TServidorPasarela>(*motor_, op);
    servidor_->Iniciar();
    con_ = std::make_unique<TDBrosxCon>("", "localhost", servidor_->puerto(), "/scripts/dovi.php");
    con_->FijarEsperas(std::chrono::seconds(5), std::chrono::seconds(30));
  }

  void Sembrar(const std::string& sql) { motor_->CargarSemilla(sql); }
  // Statements whose first word is an INSERT or an UPDATE, among those sent since `desde`.
  std::vector<std::string> Escrituras(std::size_t desde = 0) {
    std::vector<std::string> r;
    const std::vector<std::string> todas = motor_->Sentencias();
    for (std::size_t i = desde; i < todas.size(); ++i) {
      if (todas[i].rfind("INSERT", 0) == 0 || todas[i].rfind("UPDATE", 0) == 0 ||
          todas[i].rfind("DELETE", 0) == 0 || todas[i].rfind("next_nid", 0) == 0) {
        r.push_back(todas[i]);
      }
    }
    return r;
  }
  int Contar(const std::string& tabla) {
    return TextoAEntero(motor_->Columna("SELECT count(*) FROM " + tabla).at(0));
  }

  prueba::TCarpetaTemporal carpeta_;
  std::unique_ptr<TMotorRegistrado> motor_;
  std::unique_ptr<TServidorPasarela> servidor_;
  std::unique_ptr<TDBrosxCon> con_;
};

}  // namespace prueba_modelos
