#pragma once
// The processing modules this program registers while it starts, before its main
// window exists: the data selection "QmDataSenkaku", the database update "QmDbUpdate",
// and the framework's data communication "QmDataTusin" and web menu "WebMenuL", which
// this program does not carry. The modules work with the run's application context.

class AppContext;

void RegisterProgramModules(AppContext &ctx);
