!if$MODEL s
# PCX viewer, small model
!elifndef DEBUG
# PCX viewer, medium model
!else
# PCX viewer, large model
!endif
!include "tools.mak"
!if$MODEL s
MODEL = s
CFLAGS = -m$(MODEL) -O -Z
LIBS = graphics.lib cs.lib
!elifndef DEBUG
MODEL = m
CFLAGS = -m$(MODEL) -O -Z
LIBS = graphics.lib cm.lib
!else
MODEL = l
CFLAGS = -m$(MODEL) -O -Z -Ff
LIBS = graphics.lib cl.lib
!endif

view.exe: view.obj pcx.obj
!if$MODEL s
	tlink c0s view pcx, view,, $(LIBS)
!elifndef DEBUG
	tlink c0m view pcx, view,, $(LIBS)
!else
	tlink c0l view pcx, view,, $(LIBS)
!endif
