# A template with the slips that qondel-check finds.  From examples/, with
# the variable OS set to DOS, run: qondel-check -f mistakes.tpl DEBUG TRACE
PROGRAM = inventory

!ifdef DEBUG
CFLAGS = -g -O0
!elseif PROFILE
CFLAGS = -O2 -pg
!else
CFLAGS = -O2

!if$OS DOS
EXE = .exe
!ENDIF

!ifdef FEATURE_LOGGING_V2
CFLAGS += -DLOG_V2
!endif

all: $(PROGRAM)$(EXE)
