-- File-management database (tmfileman.fdb): carries files between the server's disk
-- and clients as blobs.
-- The database is created with DEFAULT CHARACTER SET SJIS_0208. This file is UTF-8;
-- run it with: isql-fb -ch UTF8 -i 010_tables.sql <database>

CREATE TABLE FILETRANS (
  CONTENT_ID VARCHAR(64) NOT NULL,
  CONTENT    BLOB SUB_TYPE BINARY,
  CREATED    TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT PK_FILETRANS PRIMARY KEY (CONTENT_ID)
);

COMMIT;
