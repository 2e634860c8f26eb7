-- Company database (tmacc.fdb): domains.
-- The database is created with DEFAULT CHARACTER SET SJIS_0208. This file is UTF-8;
-- run it with: isql-fb -ch UTF8 -i 010_domains.sql <database>

CREATE DOMAIN CURRENCY AS NUMERIC(18,4) DEFAULT 0;
CREATE DOMAIN LONGINT AS INTEGER DEFAULT 0;
CREATE DOMAIN AC_CODE AS VARCHAR(6) CHARACTER SET ASCII DEFAULT ' ';

COMMIT;
