/*
 * Tests the SQL guard helpers: the first word after blanks and comments in lower case, the
 * statement check that rejects null bytes and disallowed verbs, the detection of several
 * statements under PostgreSQL lexical rules, the park table names, and the functions named in an
 * EXPLAIN plan outside the allowed list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "umotor.h"

TEST(Guardia, PrimeraPalabraTrasComentarios) {
  struct Caso {
    const char* sql;
    const char* palabra;
  };
  const Caso casos[] = {{"select 1", "select"},
                        {"  \n\tInsert INTO x", "insert"},
                        {"-- nota\nDELETE FROM molinos", "delete"},
                        {"/* a /* b */ c */ update t", "update"},
                        {"/* sin cerrar", ""},
                        {"", ""},
                        {"(select 1)", ""}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(PrimeraPalabra(c.sql), c.palabra);
  }
  EXPECT_NO_THROW(VerificarSentencia("SELECT * FROM centrales WHERE nid = 8"));
  // The length 23 keeps the embedded null byte and everything after it.
  EXPECT_THAT([] { VerificarSentencia(std::string("select 1\0; drop table x", 23)); },
              testing::ThrowsMessage<ExcepcionRechazo>(
                  testing::StrEq("sentencia rechazada: contiene un byte nulo")));
  EXPECT_THROW(VerificarSentencia("drop table molinos"), ExcepcionRechazo);
}

// Semicolons inside quotes, E-strings, dollar quotes, quoted names and comments do not count, nor
// do trailing ones with only comments after; $1 is a parameter, not a dollar quote.
TEST(Guardia, VariasSentenciasConReglasDePostgres) {
  struct Caso {
    const char* sql;
    bool varias;
  };
  const Caso casos[] = {
      {"select 1", false},
      {"select 1;", false},
      {"select 1 ;  -- fin\n /* y */ ;", false},
      {"select 1; select 2", true},
      {"select ';' from t", false},
      {"select 'it''s; fine'", false},
      {"select E'a\\'; drop table x'", false},
      {"select 'a\\'; drop table x", true},  // standard strings: the backslash is plain
      {"select $$;$$, $q$ ; $q$", false},
      {"select $1; drop table x", true},
      {"select \"a;b\" from t", false},
      {"select 1 /* ; /* ; */ ; */", false},
      {"select 1 -- ; drop\n", false},
      {"select 1 /* */; drop table x", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(VariasSentenciasPostgres(c.sql), c.varias);
  }
}

// Names match without regard to case but only whole: "centrales2" is not a park table.
TEST(Guardia, TablasDelParque) {
  for (const char* t : {"centrales", "MOLINOS", "curvas_aerogen", "modelo_teorico",
                        "modelo_teorico_etha_molinos"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(EsTablaParque(t));
  }
  for (const char* t : {"pasarela_nids", "sqlite_master", "pg_class", "centrales2", ""}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(EsTablaParque(t));
  }
  EXPECT_TRUE(EsTablaConNid("modelo_teorico"));
  EXPECT_FALSE(EsTablaConNid("modelo_teorico_etha_molinos"));
}

// pg_catalog-qualified names and quoted lower-case names are accepted, while public.now and
// "LOWER" are reported as written; a Function Name entry and a name followed by a space before its
// parenthesis both count as calls.
TEST(Guardia, FuncionesDeUnPlanFueraDeLaLista) {
  struct Caso {
    const char* plan;
    std::vector<std::string> malas;
  };
  // Plans as EXPLAIN (VERBOSE, FORMAT JSON) prints them.
  const Caso casos[] = {
      {R"j([{"Output": ["count(*)", "now()", "COALESCE(a.x, 0)"]}])j", {}},
      {R"j({"Output": ["(x)::character varying(10)", "CASE WHEN (a > 0) THEN (b) END"]})j", {}},
      // Names inside quoted texts are no calls; a quote doubled inside one does not end it.
      {R"j({"Filter": "(nombre = 'query_to_xml(''x'')'::text)"})j", {}},
      {R"j({"Output": ["query_to_xml('select 1'::text, true, true, ''::text)"]})j",
       {"query_to_xml"}},
      {R"j({"Output": ["pg_catalog.now()", "public.now()", "\"lower\"(x)", "\"LOWER\"(x)"]})j",
       {"LOWER", "public.now"}},
      {R"j({"Node Type": "Function Scan", "Function Name": "generate_series"})j",
       {"generate_series"}},
      {R"j({"Output": ["set_config ('role'::text, 'none'::text, true)", "ts_stat('x')"]})j",
       {"set_config", "ts_stat"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.plan);
    EXPECT_EQ(FuncionesNoPermitidas(c.plan), c.malas);
  }
}
