-- Farm database (PostgreSQL). Safe to run on an existing database: only missing tables are created.
CREATE TABLE IF NOT EXISTS centrales (
  nid integer PRIMARY KEY,
  centralgeneradora text,
  potencia_autorizada_mw double precision,
  meteo_utm_zona text,
  meteo_utm_huso integer,
  meteo_utm_xe double precision,
  meteo_utm_yn double precision,
  meteo_cota double precision,
  factor_smec_scada double precision
);
CREATE TABLE IF NOT EXISTS curvas_aerogen (
  nid integer PRIMARY KEY,
  modelo text,
  diametro double precision,
  curva_v text,
  curva_P text
);
CREATE TABLE IF NOT EXISTS molinos (
  nid integer PRIMARY KEY,
  nid_curvaaero integer,
  nidcentral integer,
  nro integer,
  etha double precision,
  zona_utm text,
  huso_utm integer,
  xe double precision,
  yn double precision
);
CREATE INDEX IF NOT EXISTS molinos_nidcentral ON molinos (nidcentral);
-- central may also be a supercentral's combined identifier, which is not a row of centrales.
CREATE TABLE IF NOT EXISTS modelo_teorico (
  nid integer PRIMARY KEY,
  central integer,
  dt_creacion timestamp,
  dt_actualizacion timestamp,
  n_sectores_dir integer,
  alfa_terreno double precision,
  gamma_atmosfera double precision,
  fpv3pe double precision,
  factor_perdidas double precision,
  potencia_autorizada_mw double precision,
  potencia_nominal double precision,
  meteo_etha text,
  meteo_utm_zona text,
  meteo_utm_huso integer,
  meteo_utm_xe double precision,
  meteo_utm_yn double precision,
  meteo_cota double precision,
  grilla_rotada_dx double precision,
  grilla_rotada_dy double precision,
  grilla_rotada_margen_dx double precision
);
CREATE INDEX IF NOT EXISTS modelo_teorico_central ON modelo_teorico (central, dt_creacion);
CREATE TABLE IF NOT EXISTS modelo_teorico_etha_molinos (
  nid_modelo integer NOT NULL,
  nid_molino integer NOT NULL,
  etha double precision,
  PRIMARY KEY (nid_modelo, nid_molino)
);
-- The gateway's own: the last identifier handed out per table, so that two clients asking at
-- once never get the same one. Statements from clients cannot reach it.
CREATE TABLE IF NOT EXISTS pasarela_nids (
  tabla text PRIMARY KEY,
  ultimo integer NOT NULL
);
-- The role client statements run as: it may read and write the five farm tables and nothing else
-- of this database, whatever a statement calls (a function that runs a query of its own runs it
-- with these privileges too). Creating it needs the right to create roles; without it the
-- gateway still refuses every table but these five by checking the plan.
DO $$
BEGIN
  BEGIN
    CREATE ROLE veltra_clientes NOLOGIN;
  EXCEPTION WHEN duplicate_object OR unique_violation OR insufficient_privilege THEN
    NULL;
  END;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'veltra_clientes') THEN
    BEGIN
      REVOKE ALL ON pasarela_nids FROM veltra_clientes;
      GRANT SELECT, INSERT, UPDATE, DELETE ON centrales, molinos, curvas_aerogen, modelo_teorico,
        modelo_teorico_etha_molinos TO veltra_clientes;
      IF NOT pg_has_role(current_user, 'veltra_clientes', 'MEMBER') THEN
        EXECUTE format('GRANT veltra_clientes TO %I', current_user);
      END IF;
    EXCEPTION WHEN insufficient_privilege OR invalid_grant_operation THEN
      NULL;
    END;
  END IF;
END
$$;
-- The gateway's own: the plan of a client statement, refused inside the server when it is longer
-- than `maximo` bytes. A statement whose constants fold into a huge value (rpad, nested
-- concatenations) prints it whole in its plan, which would otherwise cross to the gateway. Without
-- the right to create it, the gateway reads plans as they come.
DO $$
BEGIN
  CREATE OR REPLACE FUNCTION pasarela_plan(sentencia text, maximo integer) RETURNS text
  LANGUAGE plpgsql AS $f$
  DECLARE
    plan text;
  BEGIN
    EXECUTE 'EXPLAIN (VERBOSE, FORMAT JSON) ' || sentencia INTO plan;
    IF octet_length(plan) > maximo THEN
      RAISE EXCEPTION 'pasarela: plan de mas de % bytes', maximo;
    END IF;
    RETURN plan;
  END
  $f$;
EXCEPTION WHEN insufficient_privilege THEN
  NULL;
END
$$;
