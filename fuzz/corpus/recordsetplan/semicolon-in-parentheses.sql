SELECT IIS_Exam1.ID, "IIS_Exam11".answer1 FROM  "IIS_Exam22" ON (IIS_SELECT IN AL oExam1.ID = ("IIS_Exam11".IDLa n+ 1, e];] FROM t)) ORDER÷ÿÿÿ BY 2
