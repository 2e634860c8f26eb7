-- System database: routines of the server's UDR module rdrendo_udr (C++, loaded from
-- the engine's plugins/udr folder). File operations act only below the data roots
-- configured for the server.
-- This file is UTF-8; run it with: isql-fb -ch UTF8 -i 030_server_routines.sql <database>

-- Logon check: NUM 0 logged on, 1 logged on replacing this computer's earlier logon
-- record, -1 code or password wrong, -3 operator logged on at another computer.
CREATE PROCEDURE LOGONUSERTEST (
  PCNAME     VARCHAR(64),
  GROUPID    INTEGER,
  OPCODE     INTEGER,
  APPVERSION INTEGER,
  PASWORD    VARCHAR(64))
RETURNS (
  NUM       INTEGER,
  LOGINCODE INTEGER,
  JOBLEVEL  INTEGER)
EXTERNAL NAME 'rdrendo_udr!logonUserTest' ENGINE UDR;

-- The same check for server-based computing, where PCNAME is the user's login name.
CREATE PROCEDURE TE_LOGONUSERTEST (
  PCNAME     VARCHAR(64),
  GROUPID    INTEGER,
  OPCODE     INTEGER,
  APPVERSION INTEGER,
  PASWORD    VARCHAR(64))
RETURNS (
  NUM       INTEGER,
  LOGINCODE INTEGER,
  JOBLEVEL  INTEGER)
EXTERNAL NAME 'rdrendo_udr!logonUserTest' ENGINE UDR;

-- MODE DEXIST, MKDIR or RMDIR on a folder; WBOOL 1 on success.
CREATE PROCEDURE DIRECTORYTEST (
  MODE      VARCHAR(10),
  FILEPATH1 VARCHAR(1024))
RETURNS (
  WBOOL INTEGER)
EXTERNAL NAME 'rdrendo_udr!directoryTest' ENGINE UDR;

-- MODE FEXIST, FCOPY (FILEPATH1 to FILEPATH2, replacing it) or FDEL; WBOOL 1 on success.
CREATE PROCEDURE FILEOPERATION (
  MODE      VARCHAR(10),
  FILEPATH1 VARCHAR(1024),
  FILEPATH2 VARCHAR(1024))
RETURNS (
  WBOOL INTEGER)
EXTERNAL NAME 'rdrendo_udr!fileOperation' ENGINE UDR;

-- Linux has no short (8.3) names: the short form is the canonical absolute path.
CREATE PROCEDURE LONGTOSHORTFILENAME (
  LONGNAME VARCHAR(1024))
RETURNS (
  SHORTNAME VARCHAR(1024))
EXTERNAL NAME 'rdrendo_udr!longToShortFileName' ENGINE UDR;

COMMIT;
