-- Company database, update to 10.0.0: the declining-balance columns of the fixed-asset
-- register (the same columns as company/090_ks_sisan_declining.sql of a new database).
-- The update commits these together with the version record, in one transaction.
ALTER TABLE KS_SISAN ADD TEIRITU250 INTEGER DEFAULT 0;
ALTER TABLE KS_SISAN ADD TEIRITU200 INTEGER DEFAULT 0;
ALTER TABLE KS_SISAN ADD SYUTOKUKAGAKUCHOSEI CURRENCY;
