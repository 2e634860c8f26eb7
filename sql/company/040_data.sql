-- Company database: initial rows.
-- This file is UTF-8; run it with: isql-fb -ch UTF8 -i 040_data.sql <database>

INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2, MEMO) VALUES (1, 5, 0, 5, 'created');
INSERT INTO SISETUMST (SCODE, SNAME) VALUES (' ', '本店');
-- The empty account and sub-account that the asset register's defaults refer to
-- ('' and ' ' compare equal: one row serves both).
INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('', ' ', '');

COMMIT;
