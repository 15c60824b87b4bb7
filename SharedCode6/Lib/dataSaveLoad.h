#pragma once
// The report storage: a data set per report table and the single statements the report loader
// writes the application's report tables with. Tables and the procedures of "pck_report" are the
// application's; this module only reads the tables and calls the procedures.
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"

#include <string>

namespace pr::db {
class Session;
}

class TdmSaveLoad {
  public:
    explicit TdmSaveLoad(pr::db::Session& session);
    TdmSaveLoad(const TdmSaveLoad&) = delete;
    TdmSaveLoad& operator=(const TdmSaveLoad&) = delete;

    // Searched by MENU_ID, FOLDER_ID and VARIABLE_ID; they read only the rows searched for.
    pr::db::DataSet odsLoadMenu;
    pr::db::DataSet odsLoadFolder;
    pr::db::DataSet odsLoadVariables;
    // The rows of the report in the variable dfm_id.
    pr::db::DataSet odsLoadDFM;           // by DFM_ID
    pr::db::DataSet odsLoadReport;        // by REPORT_ID
    pr::db::DataSet odsLoadPipeline;      // by REPORT_ID_PIPELINE_ID
    pr::db::DataSet odsLoadQueryVariable; // by DFM_REPORT_VARIABLES_ID
    pr::db::DataSet odsLoadReportAccess;  // by DFM_ID
    pr::db::DataSet odsLoadLinks;         // by RMFOLDER_RMDFM_ID

    // Removes a report with everything that belongs to it, before it is loaded again.
    pr::db::Statement DeleteOldReport(const std::string& dfmId);
    // Tidies the large objects after a report.
    pr::db::Statement AfterLoadReport();
    // The two statements above are sent by the loader with its next reads.
    // The report of a pipeline (bindings of the older layout name a pipeline); null when none.
    pr::db::Value ReportOfPipeline(const pr::db::Value& pipelineId);

    // Before a pipeline row is posted: the pipeline part of its compound key, after the first "_",
    // is its PIPELINE_ID.
    static void TakePipelineIdFromKey(pr::db::DataSet& pipelines);

  private:
    void DeclareDFM();
    void DeclarePipeline();
    void DeclareVariables();
    void DeclareQueryVariable();
    void DeclareReportAccess();

    pr::db::Query oqryDelOldReport;
    pr::db::Query oqryAfterLoadReport;
    pr::db::Query odsGetReportFromPipeline;
};
