-- File-management database: routines of the server's UDR module rdrendo_udr. They act
-- only below the data roots configured for the server.
-- This file is UTF-8; run it with: isql-fb -ch UTF8 -i 020_server_routines.sql <database>

-- The whole content of a file on the server.
CREATE FUNCTION SP_FILETOBLOB (
  FILEPATH VARCHAR(1024))
RETURNS BLOB SUB_TYPE BINARY
EXTERNAL NAME 'rdrendo_udr!fileToBlob' ENGINE UDR;

-- Writes the blob into a file on the server (replacing it); 1 when written, 0 when the
-- path is refused.
CREATE FUNCTION SP_BLOBTOFILE (
  FILEPATH VARCHAR(1024),
  CONTENT  BLOB SUB_TYPE BINARY)
RETURNS INTEGER
EXTERNAL NAME 'rdrendo_udr!blobToFile' ENGINE UDR;

COMMIT;
