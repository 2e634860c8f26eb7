-- Company database: declining-balance columns of the fixed-asset register, added by a
-- later update (readers treat them as optional: older data sets lack them).
-- This file is UTF-8; run it with: isql-fb -ch UTF8 -i 090_ks_sisan_declining.sql <database>

ALTER TABLE KS_SISAN ADD TEIRITU250 INTEGER DEFAULT 0;
ALTER TABLE KS_SISAN ADD TEIRITU200 INTEGER DEFAULT 0;
ALTER TABLE KS_SISAN ADD SYUTOKUKAGAKUCHOSEI CURRENCY;

COMMIT;
