// The shape operations keep what they have to tell the user (overlap_takeReports); the commands
// show it here, once the operation has returned.
#pragma once

// Shows the reports the shape operations left, oldest first, through core's showMessage service
// (the internal errors through its reportFatalError service).
void shapes_tellUser();

// Shows the reports left when the command that declares it returns, on every way out.
struct ShapeReportsShown {
    ShapeReportsShown() = default;
    ShapeReportsShown(const ShapeReportsShown&) = delete;
    ShapeReportsShown& operator=(const ShapeReportsShown&) = delete;
    ~ShapeReportsShown() { shapes_tellUser(); }
};
