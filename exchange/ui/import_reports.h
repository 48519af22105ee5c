// The import keeps what it has to tell the user (imp_module().reports); the commands show it here.
#pragma once

// Shows the import's reports, oldest first, through core's showMessage service.
void imp_tellUser();
